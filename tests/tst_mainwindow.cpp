#include "DueCheck.h"
#include "LauncherTimers.h"
#include "MainWindow.h"
#include "SetLanguage.h"
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Only bounds a hang. The waiting timer's timeout is measured from before its
// start, where a slow machine can only make it later; the latest is checked
// by a DueCheck, which no load can fool.
constexpr int kHangMs = 10000;

QLabel *waitingLabel(MainWindow &window)
{
    return window.findChild<QLabel *>(QStringLiteral("label_waiting"));
}

} // namespace

class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void closeEndsEventLoopWithZero();

    void waitTimerCreatedStopped();
    void waitTimerTimesOutOnce();
    void waitTimerRestartBeginsAnew();

    void languageChangeRefreshesStyleSheets_data();
    void languageChangeRefreshesStyleSheets();

private:
    TemporaryHome m_home;
};

void tst_MainWindow::initTestCase()
{
    // Keep anything the window might write inside a folder of our own.
    QVERIFY2(m_home.activate(), qUtf8Printable(m_home.errorString()));
}

void tst_MainWindow::init()
{
    SetLanguage::instance()->setLanguage(0);
}

void tst_MainWindow::closeEndsEventLoopWithZero()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *close = window.findChild<QPushButton *>(QStringLiteral("QBtn_Close"));
    QVERIFY(close);

    // Should the click not end the loop, this one does, with another code.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(10000);
    QTimer::singleShot(0, close, [close] { QTest::mouseClick(close, Qt::LeftButton); });

    QCOMPARE(QApplication::exec(), 0);
    // Close only ends the loop: the window is neither closed nor hidden, and
    // nothing asks the user anything.
    QVERIFY(window.isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void tst_MainWindow::waitTimerCreatedStopped()
{
    MainWindow window;
    const QList<QTimer *> timers =
        window.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(timers.size(), 1);
    QTimer *timer = timers.first();
    QVERIFY(!timer->isActive());
    QCOMPARE(timer->interval(), 0);
    QVERIFY(!timer->isSingleShot());
}

void tst_MainWindow::waitTimerTimesOutOnce()
{
    MainWindow window;
    QTimer *timer = waitingTimer(window);
    QLabel *waiting = waitingLabel(window);
    QVERIFY(timer);
    QVERIFY(waiting);
    QSignalSpy timeouts(timer, &QTimer::timeout);

    waiting->show();
    QElapsedTimer clock;
    clock.start();
    timer->start(kWaitingMs);
    DueCheck due(kWaitingLatestMs, [&timeouts] { return timeouts.count() == 1; });

    QTRY_COMPARE_WITH_TIMEOUT(timeouts.count(), 1, kHangMs);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed >= kWaitingEarliestMs, qPrintable(QStringLiteral("timed out after %1 ms").arg(elapsed)));
    QVERIFY(waiting->isHidden());
    // Each start gives exactly one timeout: the timer stopped itself.
    QVERIFY(!timer->isActive());
    QCOMPARE(timer->interval(), kWaitingMs);
    QTRY_VERIFY_WITH_TIMEOUT(due.fired, kHangMs);
    QVERIFY2(due.passed, "no timeout when the waiting time was over");

    // The next start works the same way.
    waiting->show();
    timer->start(10);
    QTRY_COMPARE(timeouts.count(), 2);
    QVERIFY(waiting->isHidden());
    QVERIFY(!timer->isActive());
}

void tst_MainWindow::waitTimerRestartBeginsAnew()
{
    MainWindow window;
    QTimer *timer = waitingTimer(window);
    QVERIFY(timer);
    QSignalSpy timeouts(timer, &QTimer::timeout);

    // Restarted half-way, from a precise timer armed right after the start:
    // it comes before the earliest timeout of the first start, however
    // slow the machine.
    QElapsedTimer clock;
    int timeoutsAtRestart = -1;
    std::unique_ptr<DueCheck> due;
    timer->start(kWaitingMs);
    QTimer::singleShot(kWaitingMs / 2, Qt::PreciseTimer, this, [&] {
        timeoutsAtRestart = timeouts.count();
        clock.start();
        timer->start(kWaitingMs);
        due.reset(new DueCheck(kWaitingLatestMs, [&timeouts] { return timeouts.count() == 1; }));
    });

    QTRY_COMPARE_WITH_TIMEOUT(timeouts.count(), 1, kHangMs);
    QCOMPARE(timeoutsAtRestart, 0);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed >= kWaitingEarliestMs,
             qPrintable(QStringLiteral("timed out %1 ms after the restart").arg(elapsed)));
    QVERIFY(!timer->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(due->fired, kHangMs);
    QVERIFY2(due->passed, "no timeout when the restarted waiting time was over");
    QCOMPARE(timeouts.count(), 1);
}

void tst_MainWindow::languageChangeRefreshesStyleSheets_data()
{
    QTest::addColumn<QList<int>>("calls");
    QTest::addColumn<bool>("refreshed");

    QTest::newRow("to english") << QList<int>{1} << true;
    QTest::newRow("to chinese") << QList<int>{2} << true;
    QTest::newRow("english, then chinese") << QList<int>{1, 2} << true;
    QTest::newRow("no change") << QList<int>{0} << false;
}

void tst_MainWindow::languageChangeRefreshesStyleSheets()
{
    QFETCH(QList<int>, calls);
    QFETCH(bool, refreshed);

    MainWindow window;
    auto *ok = window.findChild<QPushButton *>(QStringLiteral("QBtn_ok"));
    auto *close = window.findChild<QPushButton *>(QStringLiteral("QBtn_Close"));
    QVERIFY(ok);
    QVERIFY(close);
    const QString windowSheet = window.styleSheet();
    const QString okSheet = ok->styleSheet();
    const QString closeSheet = close->styleSheet();
    QVERIFY(!windowSheet.isEmpty());
    QVERIFY(!okSheet.isEmpty());
    QVERIFY(!closeSheet.isEmpty());

    window.setStyleSheet(QString());
    ok->setStyleSheet(QString());
    close->setStyleSheet(QString());

    SetLanguage *language = SetLanguage::instance();
    QSignalSpy changes(language, &SetLanguage::LanguageChaned);
    for (int code : calls)
        language->setLanguage(code);
    QCOMPARE(changes.isEmpty(), !refreshed);

    QCOMPARE(window.styleSheet(), refreshed ? windowSheet : QString());
    QCOMPARE(ok->styleSheet(), refreshed ? okSheet : QString());
    QCOMPARE(close->styleSheet(), refreshed ? closeSheet : QString());
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
