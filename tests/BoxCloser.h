#pragma once

// The launcher's failure box is modal and blocks the launch step, so tests
// answer it from a timer: each box that comes up is recorded and, once it
// has been open for the given time, closed with its OK button.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

// A modal box as the user would have seen it.
struct SeenBox
{
    QString className;
    QWidget *parent = nullptr;
    QString title;
    QString text;
    bool iconNull = false;
    QList<int> buttons;
    qint64 openedAt = 0;
    qint64 closedAt = -1; // -1 while the box is open
    bool labelHiddenAtOpen = false;
    bool labelHiddenAtClose = false;
};

class BoxCloser : public QObject
{
public:
    // Times are taken on `clock` (the closer's own, started now, when none is
    // given); `label`, when given, is watched for being hidden while a box is
    // up.
    explicit BoxCloser(const QElapsedTimer *clock = nullptr, QWidget *label = nullptr,
                       int holdMs = 0)
        : m_clock(clock ? clock : &m_ownClock)
        , m_label(label)
        , m_holdMs(holdMs)
    {
        m_ownClock.start();
        connect(&m_poll, &QTimer::timeout, this, &BoxCloser::poll);
        m_poll.start(10);
    }

    QStringList texts() const
    {
        QStringList all;
        for (const SeenBox &box : boxes)
            all << box.text;
        return all;
    }

    QList<SeenBox> boxes;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (modal != m_current) {
            m_current = modal;
            SeenBox seen;
            seen.className = QString::fromLatin1(modal->metaObject()->className());
            seen.parent = modal->parentWidget();
            seen.title = modal->windowTitle();
            seen.text = box ? box->text() : QStringLiteral("<%1>").arg(seen.className);
            seen.openedAt = m_clock->elapsed();
            seen.labelHiddenAtOpen = m_label && m_label->isHidden();
            if (box) {
                seen.iconNull = box->iconPixmap().isNull();
                for (QAbstractButton *button : box->buttons())
                    seen.buttons << int(box->standardButton(button));
            }
            boxes << seen;
        }
        if (m_clock->elapsed() - boxes.last().openedAt < m_holdMs)
            return;
        boxes.last().labelHiddenAtClose = m_label && m_label->isHidden();
        boxes.last().closedAt = m_clock->elapsed();
        m_current = nullptr;
        if (box && box->button(QMessageBox::Ok))
            box->button(QMessageBox::Ok)->click();
        else
            modal->close();
    }

    QElapsedTimer m_ownClock;
    const QElapsedTimer *m_clock;
    QPointer<QWidget> m_label;
    int m_holdMs;
    QPointer<QWidget> m_current;
    QTimer m_poll;
};
