#include "PopupLineEdit.h"

PopupLineEdit::PopupLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void PopupLineEdit::mouseReleaseEvent(QMouseEvent *)
{
    emit clicked();
}

void PopupLineEdit::mouseDoubleClickEvent(QMouseEvent *)
{
    // Swallowed: a double click must not select a word of the model name.
}
