#include "MainWindow.h"
#include "BoxCloser.h"
#include "DueCheck.h"
#include "LauncherHome.h"
#include "LauncherTimers.h"
#include "SetLanguage.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Times at which a widget was hidden; `onHide`, when set, runs at each.
class HideClock : public QObject
{
public:
    HideClock(QWidget *widget, const QElapsedTimer &clock)
        : m_clock(clock)
    {
        widget->installEventFilter(this);
    }

    QList<qint64> times;
    std::function<void()> onHide;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide) {
            times << m_clock.elapsed();
            if (onHide)
                onHide();
        }
        return false;
    }

private:
    const QElapsedTimer &m_clock;
};

} // namespace

class tst_Launch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void startsTheDeployedProgram_data();
    void startsTheDeployedProgram();

    void windowsCommandLine_data();
    void windowsCommandLine();

    void failureBox_data();
    void failureBox();

    void waitingLabelGoesWhileTheBoxStaysOpen();
    void waitingTimerTimesOutOnceAfterTheLatestLaunch();
    void twoQuickClicksStartTheSecondModelTwice();
    void closeWithinTheDelayStartsNothing();

private:
    QString exePath(int model) const { return m_launcher.exePath(kModels.at(model)); }

    void showWindow(MainWindow &window);

    LauncherHome m_launcher;
    QString m_startDirectory;
    QElapsedTimer m_clock;
};

void tst_Launch::initTestCase()
{
    m_launcher.setUp();
    if (QTest::currentTestFailed())
        return;
    m_startDirectory = QDir::currentPath();
}

void tst_Launch::init()
{
    m_launcher.reset();
    m_clock.start();
}

void tst_Launch::cleanup()
{
    SetLanguage::instance()->setLanguage(2);
    setEnvironmentText("TOLMA_MODEL_PROBE", QString());
    QDir::setCurrent(m_startDirectory);
    QVERIFY2(m_launcher.programs.endAll(), "a started model program could not be ended");
}

void tst_Launch::cleanupTestCase()
{
    QVERIFY(m_launcher.programs.endAll());
}

void tst_Launch::showWindow(MainWindow &window)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

void tst_Launch::startsTheDeployedProgram_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("startDirectory");

    QTest::newRow("ZQM-T4K") << 0 << QStringLiteral("start dir ÄÖ");
    QTest::newRow("VKT-C6K") << 1 << QStringLiteral("起始 目录");
    QTest::newRow("VKT-C12K") << 2 << QStringLiteral("start");
}

void tst_Launch::startsTheDeployedProgram()
{
    QFETCH(int, model);
    QFETCH(QString, startDirectory);

    const QString startTemplate =
        QDir::tempPath() + QLatin1Char('/') + startDirectory + QStringLiteral("-XXXXXX");
    QTemporaryDir start(startTemplate);
    QVERIFY2(start.isValid(), qUtf8Printable(temporaryDirFailure(start, startTemplate)));
    // Windows keeps a folder that is some process's current one: this test
    // and the program it started leave it before it is removed.
    const auto leaveStart = qScopeGuard([this] {
        QDir::setCurrent(m_startDirectory);
        m_launcher.programs.endAll();
    });
    QVERIFY(QDir::setCurrent(start.path()));
    const QString probe = QStringLiteral("probe %1 ÄÖ 用户 %2")
                              .arg(kModels.at(model))
                              .arg(QCoreApplication::applicationPid());
    setEnvironmentText("TOLMA_MODEL_PROBE", probe);

    MainWindow window;
    showWindow(window);
    auto *waiting = window.findChild<QLabel *>(QStringLiteral("label_waiting"));
    QVERIFY(waiting);
    QVERIFY(waiting->isHidden());
    BoxCloser boxes(&m_clock, waiting);
    HideClock hides(waiting, m_clock);

    // The delay runs from the click, which comes after this: a slow machine
    // can only make what is measured from here longer.
    const qint64 clickStart = m_clock.elapsed();
    clickOk(window, model);
    QVERIFY(waiting->isVisible());
    // Armed after the click armed the launch step: the step has run, and
    // taken the label away, by the time this looks.
    DueCheck launchDue(kLaunchDelayMs, [waiting] { return waiting->isHidden(); });

    // Polled finely to see when the program announced itself.
    qint64 reportedAt = -1;
    while (m_clock.elapsed() - clickStart < 10000 && boxes.boxes.isEmpty()) {
        if (!readModelReports(m_launcher.reports()).isEmpty()) {
            reportedAt = m_clock.elapsed();
            break;
        }
        QTest::qWait(5);
    }
    QVERIFY2(reportedAt >= 0, "the model program did not start");
    QVERIFY2(reportedAt - clickStart >= kLaunchDelayMs,
             qPrintable(QString::number(reportedAt - clickStart)));

    QTRY_VERIFY_WITH_TIMEOUT(launchDue.fired, 10000);
    QVERIFY2(launchDue.passed, "the waiting label was still up when the launch was due");
    QCOMPARE(hides.times.size(), 1);
    // Hidden by the launch step itself, which runs once the delay is over.
    const qint64 hiddenAfter = hides.times.first() - clickStart;
    QVERIFY2(hiddenAfter >= kLaunchDelayMs, qPrintable(QString::number(hiddenAfter)));

    const QList<ModelReport> started = readModelReports(m_launcher.reports());
    QCOMPARE(started.size(), 1);
    const ModelReport &report = started.first();
    QCOMPARE(report.model, kModels.at(model));
    QCOMPARE(report.arguments, startArguments(exePath(model)));
    QCOMPARE(QFileInfo(report.workingDirectory).canonicalFilePath(),
             QFileInfo(start.path()).canonicalFilePath());
    QCOMPARE(report.probe, probe);
    QVERIFY(boxes.boxes.isEmpty());
}

void tst_Launch::windowsCommandLine_data()
{
    QTest::addColumn<QString>("homeTemplate");
    QTest::addColumn<bool>("quoted");

    QTest::newRow("Documents path with blanks and letters outside ASCII")
        << QStringLiteral("home dir ÄÖ 用户-XXXXXX") << true;
    QTest::newRow("Documents path without a blank") << QStringLiteral("home-XXXXXX") << false;
}

// What a program started by the launcher gets on Windows: its command line,
// which it splits into its arguments by the usual rules.
void tst_Launch::windowsCommandLine()
{
#ifndef Q_OS_WIN
    QSKIP("A program receives its command line unsplit on Windows only");
#endif
    QFETCH(QString, homeTemplate);
    QFETCH(bool, quoted);

    TemporaryHome home(QDir::tempPath() + QLatin1Char('/') + homeTemplate);
    QVERIFY2(home.activate(), qUtf8Printable(home.errorString()));
    QCOMPARE(home.documents().contains(QLatin1Char(' ')), quoted);
    StartedPrograms programs;
    programs.watch(home.path(), m_launcher.reports());

    MainWindow window;
    showWindow(window);
    BoxCloser boxes;
    clickOk(window, 0);
    QTRY_COMPARE_WITH_TIMEOUT(readModelReports(m_launcher.reports()).size(), 1, 10000);

    const QString exe = home.documents() + QStringLiteral("/Tolma_APP/ZQM-T4K.exe");
    const QString program = QDir::toNativeSeparators(exe);
    QVERIFY(program.contains(QLatin1Char('\\')) && !program.contains(QLatin1Char('/')));
    // The program part with backslashes, then two blanks, then the argument
    // as the launcher gave it, with forward slashes.
    const QString expected = quoted ? QLatin1Char('"') + program + QStringLiteral("\"  \"") + exe
                                          + QLatin1Char('"')
                                    : program + QStringLiteral("  ") + exe;
    const ModelReport report = readModelReports(m_launcher.reports()).first();
    QCOMPARE(report.commandLine, expected);
    QCOMPARE(report.arguments, (QStringList{program, exe}));
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(programs.endAll());
}

void tst_Launch::failureBox_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // How long the user leaves the box open; all well within the waiting time.
    QTest::addColumn<int>("holdMs");

    QTest::newRow("Chinese ZQM-T4K, answered at once")
        << 2 << 0 << QStringLiteral("错误") << QStringLiteral("ZQM-T4K 运行失败") << 0;
    QTest::newRow("Chinese VKT-C6K, answered after 0.2 s")
        << 2 << 1 << QStringLiteral("错误") << QStringLiteral("VKT-C6K 运行失败") << 200;
    QTest::newRow("English VKT-C6K, answered after 0.8 s")
        << 1 << 1 << QStringLiteral("Error") << QStringLiteral("VKT-C6K Run failed") << 800;
    QTest::newRow("English VKT-C12K, answered after 1.5 s")
        << 1 << 2 << QStringLiteral("Error") << QStringLiteral("VKT-C12K Run failed") << 1500;
}

void tst_Launch::failureBox()
{
    QFETCH(int, language);
    QFETCH(int, model);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, holdMs);

    SetLanguage::instance()->setLanguage(language);
    // A folder in the program's place: it cannot be replaced or started.
    QVERIFY(QDir().mkpath(exePath(model)));

    MainWindow window;
    showWindow(window);
    auto *waiting = window.findChild<QLabel *>(QStringLiteral("label_waiting"));
    QTimer *waitTimer = waitingTimer(window);
    QVERIFY(waiting);
    QVERIFY(waitTimer);
    BoxCloser boxes(&m_clock, waiting, holdMs);
    HideClock hides(waiting, m_clock);
    QList<qint64> timeouts;
    connect(waitTimer, &QTimer::timeout, this, [&] { timeouts << m_clock.elapsed(); });

    const qint64 clickStart = m_clock.elapsed();
    clickOk(window, model);
    // Armed after the click armed the launch step: by the time this looks,
    // the step has opened its box, which is open still or already answered.
    DueCheck launchDue(kLaunchDelayMs, [&boxes] {
        return !boxes.boxes.isEmpty()
               || qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    });
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, 10000);
    // The launch step waits in its box; this test goes on only once the box
    // is answered and the step is over. By then the label is gone, long
    // before the waiting time would have taken it.
    QVERIFY2(waiting->isHidden(), "the waiting label stayed up after the box was answered");

    const SeenBox &box = boxes.boxes.first();
    QCOMPARE(box.className, QStringLiteral("QMessageBox"));
    QCOMPARE(box.parent, &window);
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    QVERIFY(box.iconNull);
    QCOMPARE(box.buttons, QList<int>{int(QMessageBox::Ok)});
    QVERIFY2(box.openedAt - clickStart >= kLaunchDelayMs,
             qPrintable(QString::number(box.openedAt - clickStart)));
    QTRY_VERIFY_WITH_TIMEOUT(launchDue.fired, 10000);
    QVERIFY2(launchDue.passed, "no box had opened when the launch was due");
    // The label stays up while the box asks for attention. Only the waiting
    // time could have taken it before the box was answered, and on a slow
    // machine a box held long may be answered after that.
    QVERIFY(!box.labelHiddenAtOpen);
    QVERIFY(box.closedAt >= box.openedAt + holdMs);
    QCOMPARE(hides.times.size(), 1);
    if (timeouts.isEmpty() || timeouts.first() > box.closedAt) {
        QVERIFY(!box.labelHiddenAtClose);
        QVERIFY(hides.times.first() >= box.closedAt);
    }
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY(readModelReports(m_launcher.reports()).isEmpty());
}

void tst_Launch::waitingLabelGoesWhileTheBoxStaysOpen()
{
    QVERIFY(QDir().mkpath(exePath(0)));

    MainWindow window;
    showWindow(window);
    auto *waiting = window.findChild<QLabel *>(QStringLiteral("label_waiting"));
    QTimer *waitTimer = waitingTimer(window);
    QVERIFY(waiting);
    QVERIFY(waitTimer);
    QVERIFY(!waitTimer->isActive());
    HideClock hides(waiting, m_clock);
    // Only ends a box that nothing else answers; the waiting time is over
    // long before.
    BoxCloser boxes(&m_clock, waiting, 60000);

    // The box is answered only once the waiting time is over, right after
    // the window's own handler of that moment has run.
    int timeouts = 0;
    bool boxOpenAtTimeout = false;
    bool labelHiddenAtTimeout = false;
    connect(waitTimer, &QTimer::timeout, this, [&] {
        if (++timeouts > 1)
            return;
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        boxOpenAtTimeout = box != nullptr;
        labelHiddenAtTimeout = waiting->isHidden();
        if (box && box->button(QMessageBox::Ok))
            box->button(QMessageBox::Ok)->click();
    });

    // The waiting time runs from the start of the launch step, which starts
    // the waiting timer before it tries the program. A check armed once the
    // timer runs, and due when its timeout is due at the latest, finds the
    // label gone.
    std::unique_ptr<DueCheck> waitingDue;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (!waitTimer->isActive())
            return;
        watch.stop();
        waitingDue.reset(new DueCheck(kWaitingLatestMs, [waiting] { return waiting->isHidden(); }));
    });
    watch.start(1);

    const qint64 clickStart = m_clock.elapsed();
    clickOk(window, 0);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, 10000);

    const SeenBox &box = boxes.boxes.first();
    QVERIFY(!box.labelHiddenAtOpen);
    QCOMPARE(timeouts, 1);
    QVERIFY2(boxOpenAtTimeout, "the box was closed before the waiting time was over");
    QVERIFY2(labelHiddenAtTimeout, "the waiting label stayed up when the waiting time was over");
    QVERIFY(waitingDue);
    QTRY_VERIFY_WITH_TIMEOUT(waitingDue->fired, 10000);
    QVERIFY2(waitingDue->passed, "the waiting label was still up when the waiting time was over");
    QCOMPARE(hides.times.size(), 1);
    const qint64 hiddenAfter = hides.times.first() - clickStart;
    QVERIFY2(hiddenAfter >= kLaunchDelayMs + kWaitingEarliestMs,
             qPrintable(QString::number(hiddenAfter)));
    QVERIFY(waiting->isHidden());
}

void tst_Launch::waitingTimerTimesOutOnceAfterTheLatestLaunch()
{
    QList<qint64> timeouts;
    MainWindow window;
    showWindow(window);
    auto *waiting = window.findChild<QLabel *>(QStringLiteral("label_waiting"));
    QTimer *waitTimer = waitingTimer(window);
    QVERIFY(waiting);
    QVERIFY(waitTimer);
    BoxCloser boxes(&m_clock, waiting);
    HideClock hides(waiting, m_clock);

    QVERIFY(!waitTimer->isActive());
    QSignalSpy spy(waitTimer, &QTimer::timeout);
    connect(waitTimer, &QTimer::timeout, this, [&] { timeouts << m_clock.elapsed(); });

    // The second OK comes from a precise timer armed before the first: the
    // first waiting time cannot be over by then, as it ends no earlier than
    // the launch delay and the waiting time's earliest end after this.
    constexpr int kSecondClickMs = 1300;
    static_assert(kSecondClickMs < kLaunchDelayMs + kWaitingEarliestMs, "");
    qint64 secondClickStart = -1;
    int timeoutsAtSecondClick = -1;
    int launchesAtSecondClick = -1;
    // Each launch hides the label after it has started the waiting timer.
    QList<int> timeoutsAtLaunch;
    QList<bool> runningAtLaunch;
    hides.onHide = [&] {
        timeoutsAtLaunch << spy.count();
        runningAtLaunch << (waitTimer->isActive() && waitTimer->interval() == kWaitingMs);
    };
    QTimer::singleShot(kSecondClickMs, Qt::PreciseTimer, this, [&] {
        timeoutsAtSecondClick = spy.count();
        launchesAtSecondClick = hides.times.size();
        secondClickStart = m_clock.elapsed();
        clickOk(window, 1);
    });

    clickOk(window, 0);
    QTRY_VERIFY_WITH_TIMEOUT(secondClickStart >= 0, 10000);
    QCOMPARE(timeoutsAtSecondClick, 0);
    if (launchesAtSecondClick != 1)
        QSKIP("The first launch came too late to press OK again after it");
    QTRY_COMPARE_WITH_TIMEOUT(hides.times.size(), 2, 10000);
    // The second launch is due long before the first waiting time is over,
    // but a machine that stalls may run it later than that.
    if (timeoutsAtLaunch.at(1) != 0)
        QSKIP("The second launch came too late to restart a running waiting timer");
    QCOMPARE(runningAtLaunch, (QList<bool>{true, true}));
    // Armed after the second launch restarted the waiting timer.
    DueCheck waitingDue(kWaitingLatestMs, [&spy] { return spy.count() == 1; });

    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 10000);
    // From the latest launch, which starts after its click: not from the
    // first one.
    const qint64 afterLatestClick = timeouts.first() - secondClickStart;
    QVERIFY2(afterLatestClick >= kLaunchDelayMs + kWaitingEarliestMs,
             qPrintable(QString::number(afterLatestClick)));
    QTRY_VERIFY_WITH_TIMEOUT(waitingDue.fired, 10000);
    QVERIFY2(waitingDue.passed, "no timeout when the latest waiting time was over");
    // Stopped by its own timeout: no second one follows.
    QVERIFY(!waitTimer->isActive());
    QCOMPARE(spy.count(), 1);
    QVERIFY(waiting->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(readModelReports(m_launcher.reports()).size(), 2, 10000);
    QVERIFY(boxes.boxes.isEmpty());
}

void tst_Launch::twoQuickClicksStartTheSecondModelTwice()
{
    MainWindow window;
    showWindow(window);
    auto *waiting = window.findChild<QLabel *>(QStringLiteral("label_waiting"));
    QVERIFY(waiting);
    BoxCloser boxes(&m_clock, waiting);

    // Both clicks run before either launch: each launch starts what the
    // window holds when its delay ends.
    clickOk(window, 0);
    clickOk(window, 1);
    QVERIFY(QFile::exists(exePath(0)));
    QVERIFY(QFile::exists(exePath(1)));

    QTRY_COMPARE_WITH_TIMEOUT(readModelReports(m_launcher.reports()).size(), 2, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(waiting->isHidden(), 5000);
    for (const ModelReport &report : readModelReports(m_launcher.reports())) {
        QCOMPARE(report.model, kModels.at(1));
        QCOMPARE(report.arguments, startArguments(exePath(1)));
    }
    QTest::qWait(500);
    QCOMPARE(readModelReports(m_launcher.reports()).size(), 2);
    QVERIFY(boxes.boxes.isEmpty());
}

void tst_Launch::closeWithinTheDelayStartsNothing()
{
    int exitCode = -1;
    qint64 loopEndedAfter = 0;
    {
        MainWindow window;
        showWindow(window);
        auto *close = window.findChild<QPushButton *>(QStringLiteral("QBtn_Close"));
        QVERIFY(close);

        // The delay runs from the click, which comes after this.
        const qint64 clickStart = m_clock.elapsed();
        clickOk(window, 0);
        QVERIFY(QFile::exists(exePath(0)));

        // Stands in for a Close that never ends the loop.
        QObject guard;
        QTimer::singleShot(5000, &guard, [] { QCoreApplication::exit(42); });
        QTimer::singleShot(0, close, &QPushButton::click);
        exitCode = QApplication::exec();
        loopEndedAfter = m_clock.elapsed() - clickStart;
        // The window goes with the loop, as when the launcher ends.
    }
    QCOMPARE(exitCode, 0);
    if (loopEndedAfter >= kLaunchDelayMs)
        QSKIP("The event loop came too late to press Close within the delay");

    QTest::qWait(1000);
    QVERIFY(readModelReports(m_launcher.reports()).isEmpty());
    QVERIFY(m_launcher.programs.running().isEmpty());
    QVERIFY(QFile::exists(exePath(0)));
}

QTEST_MAIN(tst_Launch)
#include "tst_launch.moc"
