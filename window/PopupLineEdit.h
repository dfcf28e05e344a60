#pragma once

#include <QLineEdit>

class QMouseEvent;

// A line edit that reports every mouse-button release as a click and
// ignores double clicks, so that it can act as a button's face.
class PopupLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit PopupLineEdit(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
