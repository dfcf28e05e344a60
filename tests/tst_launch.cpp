#include "MainWindow.h"
#include "BoxCloser.h"
#include "LauncherHome.h"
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
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Times at which a widget was hidden.
class HideClock : public QObject
{
public:
    HideClock(QWidget *widget, const QElapsedTimer &clock)
        : m_clock(clock)
    {
        widget->installEventFilter(this);
    }

    QList<qint64> times;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            times << m_clock.elapsed();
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
#ifdef Q_OS_WIN
    QSKIP("The Documents folder is redirected through HOME, which Windows does not consult");
#endif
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
    qunsetenv("TOLMA_MODEL_PROBE");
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

    QTemporaryDir start(QDir::tempPath() + QLatin1Char('/') + startDirectory
                        + QStringLiteral("-XXXXXX"));
    QVERIFY(start.isValid());
    QVERIFY(QDir::setCurrent(start.path()));
    const QString probe = QStringLiteral("probe %1 ÄÖ 用户 %2")
                              .arg(kModels.at(model))
                              .arg(QCoreApplication::applicationPid());
    qputenv("TOLMA_MODEL_PROBE", probe.toUtf8());

    MainWindow window;
    showWindow(window);
    auto *waiting = window.findChild<QLabel *>(QStringLiteral("label_waiting"));
    QVERIFY(waiting);
    QVERIFY(waiting->isHidden());
    BoxCloser boxes(&m_clock, waiting);
    HideClock hides(waiting, m_clock);

    clickOk(window, model);
    const qint64 clickEnd = m_clock.elapsed();
    QVERIFY(waiting->isVisible());

    // Polled finely to see when the program announced itself.
    qint64 reportedAt = -1;
    while (m_clock.elapsed() - clickEnd < 5000 && boxes.boxes.isEmpty()) {
        if (!readModelReports(m_launcher.reports()).isEmpty()) {
            reportedAt = m_clock.elapsed();
            break;
        }
        QTest::qWait(5);
    }
    QVERIFY2(reportedAt >= 0, "the model program did not start");
    QVERIFY2(reportedAt - clickEnd >= 250, qPrintable(QString::number(reportedAt - clickEnd)));

    QTRY_VERIFY_WITH_TIMEOUT(waiting->isHidden(), 5000);
    QCOMPARE(hides.times.size(), 1);
    const qint64 hiddenAfter = hides.times.first() - clickEnd;
    // Hidden by the launch step itself, which runs once the delay is over:
    // not before it, and not a good while after it either. The upper bound
    // leaves room for a busy machine, not for a longer delay.
    QVERIFY2(hiddenAfter >= 250 && hiddenAfter < 700, qPrintable(QString::number(hiddenAfter)));

    const QList<ModelReport> started = readModelReports(m_launcher.reports());
    QCOMPARE(started.size(), 1);
    const ModelReport &report = started.first();
    QCOMPARE(report.model, kModels.at(model));
    QCOMPARE(report.arguments, (QStringList{exePath(model), exePath(model)}));
    QCOMPARE(QFileInfo(report.workingDirectory).canonicalFilePath(),
             QFileInfo(start.path()).canonicalFilePath());
    QCOMPARE(report.probe, probe);
    QVERIFY(boxes.boxes.isEmpty());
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
    QVERIFY(waiting);
    BoxCloser boxes(&m_clock, waiting, holdMs);
    HideClock hides(waiting, m_clock);

    clickOk(window, model);
    const qint64 clickEnd = m_clock.elapsed();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(waiting->isHidden(), 5000);

    const SeenBox &box = boxes.boxes.first();
    QCOMPARE(box.className, QStringLiteral("QMessageBox"));
    QCOMPARE(box.parent, &window);
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    QVERIFY(box.iconNull);
    QCOMPARE(box.buttons, QList<int>{int(QMessageBox::Ok)});
    QVERIFY2(box.openedAt - clickEnd >= 250, qPrintable(QString::number(box.openedAt - clickEnd)));
    // The label stays up while the box asks for attention and goes as soon
    // as the box is answered, long before the waiting time would take it.
    QVERIFY(!box.labelHiddenAtOpen);
    QVERIFY(!box.labelHiddenAtClose);
    QVERIFY(box.closedAt >= box.openedAt + holdMs);
    QCOMPARE(hides.times.size(), 1);
    const qint64 hiddenAfterClose = hides.times.first() - box.closedAt;
    QVERIFY2(hiddenAfterClose >= 0 && hiddenAfterClose < 500,
             qPrintable(QString::number(hiddenAfterClose)));
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY(readModelReports(m_launcher.reports()).isEmpty());
}

void tst_Launch::waitingLabelGoesWhileTheBoxStaysOpen()
{
    QVERIFY(QDir().mkpath(exePath(0)));

    MainWindow window;
    showWindow(window);
    auto *waiting = window.findChild<QLabel *>(QStringLiteral("label_waiting"));
    QVERIFY(waiting);
    HideClock hides(waiting, m_clock);
    BoxCloser boxes(&m_clock, waiting, 3600);

    clickOk(window, 0);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, 5000);

    // The waiting time runs from before the box, so it ends while the box
    // is still open and takes the label away then.
    const SeenBox &box = boxes.boxes.first();
    QVERIFY(!box.labelHiddenAtOpen);
    QVERIFY(box.labelHiddenAtClose);
    QCOMPARE(hides.times.size(), 1);
    const qint64 hiddenAfterOpen = hides.times.first() - box.openedAt;
    QVERIFY2(hiddenAfterOpen >= 2700 && hiddenAfterOpen <= 3500,
             qPrintable(QString::number(hiddenAfterOpen)));
    QVERIFY(waiting->isHidden());
}

void tst_Launch::waitingTimerTimesOutOnceAfterTheLatestLaunch()
{
    QList<qint64> timeouts;
    MainWindow window;
    showWindow(window);
    auto *waiting = window.findChild<QLabel *>(QStringLiteral("label_waiting"));
    QVERIFY(waiting);
    BoxCloser boxes(&m_clock, waiting);
    HideClock hides(waiting, m_clock);

    const QList<QTimer *> timers = window.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(timers.size(), 1);
    QTimer *waitTimer = timers.first();
    QVERIFY(!waitTimer->isActive());
    QSignalSpy spy(waitTimer, &QTimer::timeout);
    connect(waitTimer, &QTimer::timeout, this, [&] { timeouts << m_clock.elapsed(); });

    clickOk(window, 0);
    QTRY_COMPARE_WITH_TIMEOUT(hides.times.size(), 1, 5000);
    QVERIFY(waitTimer->isActive());
    QCOMPARE(waitTimer->interval(), 3000);

    QTest::qWait(1000);
    QCOMPARE(spy.count(), 0);
    clickOk(window, 1);
    QTRY_COMPARE_WITH_TIMEOUT(hides.times.size(), 2, 5000);
    const qint64 latestLaunch = hides.times.last();

    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
    const qint64 afterLatest = timeouts.first() - latestLaunch;
    QVERIFY2(afterLatest >= 2700 && afterLatest <= 3500, qPrintable(QString::number(afterLatest)));
    // Stopped by its own timeout: no second one follows.
    QVERIFY(!waitTimer->isActive());
    QVERIFY(waiting->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(readModelReports(m_launcher.reports()).size(), 2, 5000);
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
        QCOMPARE(report.arguments, (QStringList{exePath(1), exePath(1)}));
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

        clickOk(window, 0);
        const qint64 clickEnd = m_clock.elapsed();
        QVERIFY(QFile::exists(exePath(0)));

        // Stands in for a Close that never ends the loop.
        QObject guard;
        QTimer::singleShot(5000, &guard, [] { QCoreApplication::exit(42); });
        QTimer::singleShot(0, close, &QPushButton::click);
        exitCode = QApplication::exec();
        loopEndedAfter = m_clock.elapsed() - clickEnd;
        // The window goes with the loop, as when the launcher ends.
    }
    QCOMPARE(exitCode, 0);
    if (loopEndedAfter >= 300)
        QSKIP("The event loop came too late to press Close within the delay");

    QTest::qWait(1000);
    QVERIFY(readModelReports(m_launcher.reports()).isEmpty());
    QVERIFY(m_launcher.programs.running().isEmpty());
    QVERIFY(QFile::exists(exePath(0)));
}

QTEST_MAIN(tst_Launch)
#include "tst_launch.moc"
