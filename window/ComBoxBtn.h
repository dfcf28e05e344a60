#pragma once

#include <QComboBox>
#include <QPixmap>

class QEvent;
class QPaintEvent;

// A combo box dressed as an image button: it paints a face over the
// toolkit's painting, a second face while the pointer is over it, and opens
// its list on a click on its read-only text.
class ComBoxBtn : public QComboBox
{
    Q_OBJECT

public:
    explicit ComBoxBtn(QWidget *parent = nullptr);

    void setPixmaps(const QString &normalPath, const QString &focusPath);

public slots:
    void popupTop();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_hover;
    QPixmap m_normalPixmap;
    QPixmap m_focusPixmap;
};
