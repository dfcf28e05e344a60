/*
 * Makes a combo box act as an image button. A read-only, centred PopupLineEdit is its face, and
 * each click on it calls popupTop, which opens the list only when there is a choice to make.
 * Entering and leaving set m_hover and ask for a repaint. paintEvent then draws the hover or
 * normal pixmap over the toolkit's painting.
 */
#include "ComBoxBtn.h"

#include "ComboBoxDelegate.h"
#include "PopupLineEdit.h"

#include <QPainter>

ComBoxBtn::ComBoxBtn(QWidget *parent)
    : QComboBox(parent)
    , m_hover(false)
{
    setCursor(Qt::PointingHandCursor);

    PopupLineEdit *lineEdit = new PopupLineEdit(this);
    lineEdit->setReadOnly(true);
    lineEdit->setAlignment(Qt::AlignCenter);
    setLineEdit(lineEdit);
    connect(lineEdit, SIGNAL(clicked()), this, SLOT(popupTop()), Qt::AutoConnection);

    setItemDelegate(new ComboBoxDelegate(this));
    setMaxVisibleItems(20);
}

void ComBoxBtn::setPixmaps(const QString &normalPath, const QString &focusPath)
{
    m_normalPixmap = QPixmap(normalPath);
    m_focusPixmap = QPixmap(focusPath);
    // The widget takes the normal image's size. The focus image is drawn at its own size from the
    // top-left corner.
    setFixedSize(m_normalPixmap.width(), m_normalPixmap.height());
    // The line edit is a child widget, so its white 22px text paints above the face drawn in
    // paintEvent.
    setStyleSheet(QStringLiteral("QComboBox{background:transparent;padding:0px;font-size:22px;color:#fff;}"));
}

void ComBoxBtn::popupTop()
{
    // With 0 or 1 rows there is nothing to pick, so the click is ignored.
    if (count() <= 1)
        return;
    showPopup();
}

void ComBoxBtn::enterEvent(QEvent *event)
{
    QComboBox::enterEvent(event);
    if (isEnabled()) {
        m_hover = true;
        update();
    }
}

void ComBoxBtn::leaveEvent(QEvent *event)
{
    QComboBox::leaveEvent(event);
    m_hover = false;
    update();
}

void ComBoxBtn::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);
    if (m_normalPixmap.isNull())
        return;

    const QPixmap &face = m_hover ? m_focusPixmap : m_normalPixmap;
    QPainter painter(this);
    painter.drawPixmap(0, 0, face.width(), face.height(), face);
}
