#pragma once

// What the stand-in model programs report about how they were started, and
// the clean-up that ends every program a test made the launcher start.
//
// A stand-in started with TOLMA_MODEL_REPORT naming a folder writes
// <folder>/<pid>.json with its model, arguments, working directory, process
// id and the value of TOLMA_MODEL_PROBE; on Windows also the raw command
// line it was given, from which it took its arguments.

#include "MainWindow.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPushButton>
#include <QTest>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QVariant>

#ifdef Q_OS_WIN
#include <windows.h>
#include <tlhelp32.h>
#else
#include <signal.h>
#include <sys/types.h>
#endif

const QStringList kModels = {QStringLiteral("ZQM-T4K"), QStringLiteral("VKT-C6K"),
                             QStringLiteral("VKT-C12K")};

struct ModelReport
{
    qint64 pid = 0;
    QString model;
    QStringList arguments;
    QString workingDirectory;
    QString probe;
    QString commandLine; // Windows only
};

// The arguments a started model program receives: its deployed path as its
// name and as its only argument. On Windows its name is taken from the
// command line, where the program part has backslashes.
inline QStringList startArguments(const QString &exe)
{
#ifdef Q_OS_WIN
    return {QDir::toNativeSeparators(exe), exe};
#else
    return {exe, exe};
#endif
}

inline QList<ModelReport> readModelReports(const QString &folder)
{
    QList<ModelReport> reports;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        const QJsonObject object = QJsonDocument::fromJson(fileContent(file.filePath())).object();
        ModelReport report;
        report.pid = object.value(QStringLiteral("pid")).toVariant().toLongLong();
        report.model = object.value(QStringLiteral("model")).toString();
        report.arguments = object.value(QStringLiteral("arguments")).toVariant().toStringList();
        report.workingDirectory = object.value(QStringLiteral("workingDirectory")).toString();
        report.probe = object.value(QStringLiteral("probe")).toString();
        report.commandLine = object.value(QStringLiteral("commandLine")).toString();
        reports << report;
    }
    return reports;
}

// Ends the model programs the launcher started. They run detached, from the
// deployment folder inside the test's home, so a program counts as ours
// when its executable lies there; the reports' pids are checked the same way
// before anything is signalled.
class StartedPrograms
{
public:
    ~StartedPrograms() { endAll(); }

    void watch(const QString &home, const QString &reportFolder)
    {
        m_home = QFileInfo(home).canonicalFilePath();
        m_reports = reportFolder;
    }

    QSet<qint64> running() const
    {
        QSet<qint64> pids;
        if (m_home.isEmpty())
            return pids;
        for (const ModelReport &report : readModelReports(m_reports))
            if (isOurs(report.pid))
                pids << report.pid;
#if defined(Q_OS_LINUX)
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString &entry : entries) {
            bool numeric = false;
            const qint64 pid = entry.toLongLong(&numeric);
            if (numeric && isOurs(pid))
                pids << pid;
        }
#elif defined(Q_OS_WIN)
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot != INVALID_HANDLE_VALUE) {
            PROCESSENTRY32W entry;
            entry.dwSize = sizeof entry;
            for (BOOL more = Process32FirstW(snapshot, &entry); more;
                 more = Process32NextW(snapshot, &entry)) {
                if (isOurs(entry.th32ProcessID))
                    pids << entry.th32ProcessID;
            }
            CloseHandle(snapshot);
        }
#endif
        return pids;
    }

    // True when nothing of ours is left running.
    bool endAll()
    {
        const QDeadlineTimer deadline(10000);
        for (;;) {
            const QSet<qint64> pids = running();
            if (pids.isEmpty())
                return true;
            if (deadline.hasExpired())
                return false;
            for (qint64 pid : pids)
                kill(pid);
            QThread::msleep(20);
        }
    }

private:
#ifdef Q_OS_WIN
    static QString imageOf(qint64 pid)
    {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
        if (!process)
            return QString();
        wchar_t buffer[MAX_PATH * 4];
        DWORD size = DWORD(sizeof buffer / sizeof buffer[0]);
        QString image;
        if (QueryFullProcessImageNameW(process, 0, buffer, &size))
            image = QDir::fromNativeSeparators(QString::fromWCharArray(buffer, int(size)));
        DWORD code = 0;
        // An ended process that someone still holds a handle of keeps its
        // image name.
        if (!GetExitCodeProcess(process, &code) || code != STILL_ACTIVE)
            image.clear();
        CloseHandle(process);
        return image;
    }

    static void kill(qint64 pid)
    {
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid));
        if (process) {
            TerminateProcess(process, 1);
            CloseHandle(process);
        }
    }

    bool isOurs(qint64 pid) const
    {
        return pid > 0
               && imageOf(pid).startsWith(m_home + QLatin1Char('/'), Qt::CaseInsensitive);
    }
#else
    static void kill(qint64 pid) { ::kill(pid_t(pid), SIGKILL); }

    bool isOurs(qint64 pid) const
    {
        // A killed program that is not reaped yet has no executable any more.
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        return pid > 0 && exe.startsWith(m_home + QLatin1Char('/'));
    }
#endif

    QString m_home;
    QString m_reports;
};

// A temporary home (with a blank and letters outside ASCII in its name, which
// every step from folder creation to the start must survive) whose Documents
// folder the launcher deploys into, a folder for the stand-ins' reports, and
// the programs started from there.
class LauncherHome
{
public:
    void setUp()
    {
        QVERIFY2(m_reports.isValid(), qUtf8Printable(temporaryDirFailure(m_reports)));
        QVERIFY2(m_home.activate(), qUtf8Printable(m_home.errorString()));
        qputenv("TOLMA_MODEL_REPORT", QFile::encodeName(reports()));
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        programs.watch(home(), reports());
    }

    // Ends what is running and empties the home and the reports.
    void reset()
    {
        QVERIFY2(programs.endAll(), "a started model program does not end");
        for (const QString &folder : {home(), reports()}) {
            QVERIFY2(QDir(folder).removeRecursively() && QDir().mkpath(folder),
                     qUtf8Printable(QStringLiteral("cannot empty the folder %1")
                                        .arg(QDir::toNativeSeparators(folder))));
        }
    }

    QString home() const { return m_home.path(); }
    QString documents() const { return m_home.documents(); }
    QString folder() const { return documents() + QStringLiteral("/Tolma_APP"); }
    QString exePath(const QString &model) const
    {
        return folder() + QLatin1Char('/') + model + QStringLiteral(".exe");
    }
    QString reports() const { return m_reports.path(); }

    StartedPrograms programs;

private:
    TemporaryHome m_home{QDir::tempPath() + QStringLiteral("/home dir ÄÖ 用户-XXXXXX")};
    QTemporaryDir m_reports;
};

// Selects a model in the window's selector and presses OK.
inline void clickOk(MainWindow &window, int model)
{
    auto *selector = window.findChild<QComboBox *>(QStringLiteral("comboBox_model"));
    auto *ok = window.findChild<QPushButton *>(QStringLiteral("QBtn_ok"));
    QVERIFY(selector);
    QVERIFY(ok);
    selector->setCurrentIndex(model);
    QCOMPARE(selector->currentText(), kModels.at(model));
    ok->click();
}
