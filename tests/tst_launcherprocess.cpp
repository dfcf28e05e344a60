/*
 * Starts the built launcher as a separate process under a throwaway home folder, once for each
 * locale row, and checks that it stays up. Each run points HOME and XDG_CONFIG_HOME into a
 * temporary directory, forces the row's locale through LANG and LC_ALL, and starts the program
 * offscreen with an option it does not know. The process must still be running two seconds later
 * and must not have created its folder under Documents. It is then killed and reaped.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

class tst_LauncherProcess : public QObject
{
    Q_OBJECT

private slots:
    void comesUpAndStays_data();
    void comesUpAndStays();
};

void tst_LauncherProcess::comesUpAndStays_data()
{
    // Each row's value goes into both LANG and LC_ALL; one row uses a Chinese locale and the other
    // an English one.
    QTest::addColumn<QString>("locale");

    QTest::newRow("chinese") << QStringLiteral("zh_CN.UTF-8");
    QTest::newRow("english") << QStringLiteral("en_US.UTF-8");
}

void tst_LauncherProcess::comesUpAndStays()
{
    QFETCH(QString, locale);

    QVERIFY(QFileInfo(QStringLiteral(TOLMA_LAUNCHER)).isExecutable());
    QTemporaryDir home;
    QVERIFY2(home.isValid(), qUtf8Printable(temporaryDirFailure(home)));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("LANG"), locale);
    environment.insert(QStringLiteral("LC_ALL"), locale);
    // LANGUAGE is removed because, when it is set, it can take precedence over LANG and LC_ALL in
    // choosing the interface language.
    environment.remove(QStringLiteral("LANGUAGE"));

    QProcess launcher;
    launcher.setProcessEnvironment(environment);
    // Merged channels send stderr into the same buffer as stdout, so the failure message below
    // includes everything the launcher printed.
    launcher.setProcessChannelMode(QProcess::MergedChannels);
    // The toolkit takes its own options; the launcher has none and must
    // not trip over one it does not know.
    launcher.start(QStringLiteral(TOLMA_LAUNCHER),
                   {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                    QStringLiteral("--no-such-option")});
    QVERIFY2(launcher.waitForStarted(10000), qPrintable(launcher.errorString()));

    // Up and waiting for the user: it neither crashes nor leaves by itself.
    const bool finished = launcher.waitForFinished(2000);
    // The output is read before the check so it can go into the failure message whether or not the
    // process ended.
    const QByteArray output = launcher.readAll();
    QVERIFY2(!finished,
             qPrintable(QStringLiteral("ended with status %1, code %2:\n%3")
                            .arg(launcher.exitStatus())
                            .arg(launcher.exitCode())
                            .arg(QString::fromLocal8Bit(output))));
    QCOMPARE(launcher.state(), QProcess::Running);

    // Nothing is deployed before OK.
    QVERIFY(!QDir(home.path()).exists(QStringLiteral("Documents/Tolma_APP")));

    // The launcher waits for the user and will not end by itself, so it is killed. The wait then
    // reaps it before the QProcess goes out of scope.
    launcher.kill();
    QVERIFY(launcher.waitForFinished(10000));
}

QTEST_MAIN(tst_LauncherProcess)
#include "tst_launcherprocess.moc"
