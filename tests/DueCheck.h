#pragma once

// Tells whether a step of the program that runs from a Qt timer came on
// time, without measuring how long anything took.
//
// The check runs once, from a precise single-shot timer armed when the
// DueCheck is made. Qt fires the timers of a thread in the order of their due
// times, and timers due at the same time in the order they were armed. So a
// check armed right after the program armed a timer due no later than the
// check's runs after that timer's handler has begun, however slow or busy
// the machine: a step that is late, or never comes, shows as not done yet.
//
// The program's timer and the check must belong to the same thread. A coarse
// timer of the program (Qt's default) may be moved by up to 5 % of its
// interval either way: the check's interval must allow for that.

#include <QObject>
#include <QTimer>

#include <functional>

class DueCheck : public QObject
{
public:
    DueCheck(int ms, std::function<bool()> check)
    {
        QTimer::singleShot(ms, Qt::PreciseTimer, this, [this, check] {
            passed = check();
            fired = true;
        });
    }

    bool fired = false;
    bool passed = false;
};
