#pragma once

// The launcher's two timers as its tests see them.

#include <QObject>
#include <QTimer>

// The launch step runs this long after OK, from a precise timer.
constexpr int kLaunchDelayMs = 300;

// The waiting timer is a coarse one of 3000 ms: Qt may move its timeout by up
// to 5 % either way (the earliest end also loses the part of a millisecond
// that Qt drops when it moves a timeout), and no further.
constexpr int kWaitingMs = 3000;
constexpr int kWaitingEarliestMs = kWaitingMs - kWaitingMs / 20 - 1;
constexpr int kWaitingLatestMs = kWaitingMs + kWaitingMs / 20;

// The window's waiting timer: its only timer child.
inline QTimer *waitingTimer(QObject &window)
{
    const QList<QTimer *> timers =
        window.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    return timers.size() == 1 ? timers.first() : nullptr;
}
