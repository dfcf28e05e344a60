#include "MainWindow.h"
#include "BoxCloser.h"
#include "LauncherHome.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

const QString kEmptyMd5 = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
const QString kFolderCreated = QStringLiteral("新建目录是否成功 true");
const QString kFolderNotCreated = QStringLiteral("新建目录是否成功 false");

QByteArray bundleEntry(const QString &model)
{
    return fileContent(QStringLiteral(":/exe/") + model + QStringLiteral(".exe"));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A fixed moment long ago: a file rewritten by the launcher gets "now".
const QDateTime kOldTime = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);

bool setOldTime(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
           && file.setFileTime(kOldTime, QFileDevice::FileModificationTime);
}

// What is at a path, as far as a deployment can change it. Only a regular
// file's content is read: a FIFO or a device behind the name would block or
// never end.
struct FileState
{
    bool exists = false;
    bool isDir = false;
    bool isRegular = false;
    quint64 inode = 0; // the file's identity: inode, or Windows' file index
    // Permission bits; on Windows 0444 for the read-only attribute, 0666
    // without it.
    int mode = 0;
    QDateTime modified;
    QByteArray bytes;
};

// The mode a copy out of the bundle is left with: readable and startable by
// everyone and writable by no one; on Windows the read-only attribute.
#ifdef Q_OS_WIN
constexpr int kDeployedMode = 0444;
#else
constexpr int kDeployedMode = 0555;
#endif

#ifdef Q_OS_WIN
std::wstring nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}
#endif

FileState stateOf(const QString &path)
{
    FileState state;
    if (path.isEmpty())
        return state;
#ifdef Q_OS_WIN
    const DWORD attributes = GetFileAttributesW(nativePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return state;
    state.exists = true;
    state.isDir = attributes & FILE_ATTRIBUTE_DIRECTORY;
    state.isRegular = !state.isDir && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    state.mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    HANDLE handle = CreateFileW(nativePath(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(handle, &info))
            state.inode = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        CloseHandle(handle);
    }
    state.modified = QFileInfo(path).lastModified().toUTC();
#else
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return state;
    state.exists = true;
    state.isDir = S_ISDIR(st.st_mode);
    state.isRegular = S_ISREG(st.st_mode);
    state.inode = st.st_ino;
    state.mode = st.st_mode & 07777;
    state.modified = QDateTime::fromMSecsSinceEpoch(
        qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
#endif
    if (state.isRegular)
        state.bytes = fileContent(path);
    return state;
}

QString octal(int mode)
{
    return QString::number(mode, 8);
}

#ifdef Q_OS_WIN
// Windows knows only the read-only attribute: set without any write bit.
bool setMode(const QString &path, int mode)
{
    const std::wstring name = nativePath(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD changed = (mode & 0222) ? (attributes & ~DWORD(FILE_ATTRIBUTE_READONLY))
                                        : (attributes | FILE_ATTRIBUTE_READONLY);
    return SetFileAttributesW(name.c_str(), changed);
}
#else
bool setMode(const QString &path, int mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

bool hardLink(const QString &existing, const QString &link)
{
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(link).constData()) == 0;
}

bool symbolicLink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}
#endif

// Ends the test program with a clear message when the guarded step has not
// returned in time. A deployment that opens a FIFO or reads a device never
// returns, and would otherwise hold the whole run until CTest gives up.
class Watchdog
{
public:
    Watchdog(int ms, const char *what)
        : m_thread([this, ms, what] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; }))
                qFatal("%s did not return within %d ms", what, ms);
        })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

// Collects the launcher's debug lines while it lives; every message still
// goes on to the handler that was there before.
class DebugLines
{
public:
    DebugLines()
    {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&DebugLines::handle);
    }
    ~DebugLines() { qInstallMessageHandler(s_previous); }

    QStringList lines() const { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtDebugMsg && qstrcmp(context.category, "default") == 0)
            s_lines << message;
        if (s_previous)
            s_previous(type, context, message);
    }

    static QStringList s_lines;
    static QtMessageHandler s_previous;
};

QStringList DebugLines::s_lines;
QtMessageHandler DebugLines::s_previous = nullptr;

} // namespace

class tst_Deploy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void fileMd5_data();
    void fileMd5();

    void deployment_data();
    void deployment();

    void everyClickDeploysAndStartsTheCurrentSelection();

private:
    QList<ModelReport> reportsOf(const QString &model) const;

    LauncherHome m_launcher;
};

void tst_Deploy::initTestCase()
{
    m_launcher.setUp();
    if (QTest::currentTestFailed())
        return;
    for (const QString &model : kModels)
        QVERIFY2(bundleEntry(model).size() > 1000, qPrintable(model));
}

void tst_Deploy::init()
{
    m_launcher.reset();
}

void tst_Deploy::cleanup()
{
    QVERIFY2(m_launcher.programs.endAll(), "a started model program could not be ended");
}

void tst_Deploy::cleanupTestCase()
{
    QVERIFY(m_launcher.programs.endAll());
}

QList<ModelReport> tst_Deploy::reportsOf(const QString &model) const
{
    QList<ModelReport> found;
    for (const ModelReport &report : readModelReports(m_launcher.reports()))
        if (report.arguments == startArguments(m_launcher.exePath(model)))
            found << report;
    return found;
}

void tst_Deploy::fileMd5_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    QByteArray large;
    for (int i = 0; i < 200003; ++i)
        large.append(char(i % 251));

    QTest::newRow("short file") << "abc.bin" << "file" << QByteArray("abc")
                                << "900150983cd24fb0d6963f7d28e17f72";
    QTest::newRow("empty file") << "empty.bin" << "file" << QByteArray() << kEmptyMd5;
    QTest::newRow("file over many read chunks")
        << "large.bin" << "file" << large << "21f7cf2b00eeb45c5855fc12fe97bfe1";
    QTest::newRow("name with blank and non-ASCII")
        << "x y ÄÖ 用户.bin" << "file" << QStringLiteral("ÄÖ 用户\n").toUtf8()
        << "0a402c0c5122d036710c88f48a050728";
    QTest::newRow("directory") << "folder" << "directory" << QByteArray() << kEmptyMd5;
    QTest::newRow("missing path") << "nothing.bin" << "missing" << QByteArray() << kEmptyMd5;
    QTest::newRow("missing bundle entry")
        << ":/exe/NONE.exe" << "resource" << QByteArray() << kEmptyMd5;
    for (const QString &model : kModels) {
        const QByteArray entry = bundleEntry(model);
        QTest::newRow(qPrintable(QStringLiteral("bundle entry ") + model))
            << QStringLiteral(":/exe/") + model + QStringLiteral(".exe") << "resource" << QByteArray()
            << QString::fromLatin1(QCryptographicHash::hash(entry, QCryptographicHash::Md5).toHex());
    }
}

void tst_Deploy::fileMd5()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);

    QString path = name;
    if (kind != QLatin1String("resource")) {
        path = m_launcher.home() + QLatin1Char('/') + name;
        if (kind == QLatin1String("file"))
            QVERIFY(writeFile(path, content));
        else if (kind == QLatin1String("directory"))
            QVERIFY(QDir().mkpath(path));
    }

    const QString digest = MainWindow::GetFileMd5(path);
    QCOMPARE(digest, expected);
    // Comparing digests is a plain string comparison, so the spelling counts.
    QCOMPARE(digest, digest.toLower());
}

namespace {

// What stands at the deployment paths before the click.
enum Fixture {
    NoDocuments,         // a fresh home: Documents and Tolma_APP are missing
    DocumentsIsFile,     // a regular file where Documents goes
    FolderIsFile,        // a regular file where Tolma_APP goes
    EmptyFolder,         // Tolma_APP exists, the model's file does not
    SameFile,            // the bundle's bytes, mode 0755, an old mtime
    OtherContent,        // an older build, read-only as a deployment leaves it
    LastByteDiffers,     // the bundle's size and bytes but the very last one
    EmptyFile,           // a truncated copy
    GroupWritable,       // other content, writable for everyone
    HardLinkToOther,     // a second name of another file (0444) outside Tolma_APP
    SameNotExecutable,   // the bundle's bytes, but mode 0444
    SameNotExecutableLinked, // the same, and a second name outside Tolma_APP
    LinkToUserFile,      // a symbolic link to a file of the user's (0400)
    LinkToDevice,        // a symbolic link to /dev/zero
    DanglingLink,        // a symbolic link to nothing
    Fifo,                // a named pipe
    DirectoryAtExe,      // a folder with a file in it, writable for everyone
    HeldOpenOther,       // another model's program, read-only, held open by
                         // a program that does not share its deletion
};

enum Outcome {
    BundleCopy,          // a fresh copy of the bundle entry, 0555
    Untouched,           // the fixture's file as it was
    StartableAgain,      // the fixture's file as it was, but 0555
    NoFile,              // nothing at the file's path, the obstacle unchanged
    DirectoryKept,       // still the folder, its mode and content unchanged
    KeptWritable,        // the fixture's file, made writable, not replaced
};

} // namespace

void tst_Deploy::deployment_data()
{
    QTest::addColumn<int>("fixture");
    QTest::addColumn<int>("model");
    QTest::addColumn<QStringList>("debugLines");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<int>("outcome");

    const QStringList none;
    QTest::newRow("folder missing with its parent")
        << int(NoDocuments) << 0 << QStringList{kFolderCreated} << true << int(BundleCopy);
    QTest::newRow("folder cannot be created")
        << int(DocumentsIsFile) << 1 << QStringList{kFolderNotCreated} << false << int(NoFile);
    QTest::newRow("file at the folder path")
        << int(FolderIsFile) << 2 << none << false << int(NoFile);
    QTest::newRow("deployed file missing")
        << int(EmptyFolder) << 1 << none << true << int(BundleCopy);
    QTest::newRow("present and equal")
        << int(SameFile) << 0 << none << true << int(Untouched);
    QTest::newRow("present and different")
        << int(OtherContent) << 2 << none << true << int(BundleCopy);
    QTest::newRow("present, same size, last byte differs")
        << int(LastByteDiffers) << 0 << none << true << int(BundleCopy);
    QTest::newRow("present and empty")
        << int(EmptyFile) << 1 << none << true << int(BundleCopy);
    QTest::newRow("present, different, writable for everyone")
        << int(GroupWritable) << 2 << none << true << int(BundleCopy);
#ifndef Q_OS_WIN
    QTest::newRow("hard link to another file")
        << int(HardLinkToOther) << 0 << none << true << int(BundleCopy);
    QTest::newRow("equal, lost its execute permission")
        << int(SameNotExecutable) << 1 << none << true << int(StartableAgain);
    QTest::newRow("equal, not executable, a second name elsewhere")
        << int(SameNotExecutableLinked) << 2 << none << true << int(BundleCopy);
    QTest::newRow("symbolic link to a file of the user's")
        << int(LinkToUserFile) << 0 << none << true << int(BundleCopy);
    QTest::newRow("symbolic link to a device")
        << int(LinkToDevice) << 1 << none << true << int(BundleCopy);
    QTest::newRow("dangling symbolic link")
        << int(DanglingLink) << 2 << none << true << int(BundleCopy);
    QTest::newRow("named pipe")
        << int(Fifo) << 0 << none << true << int(BundleCopy);
#else
    // Windows refuses to delete a program that runs, as it refuses to delete
    // a file that another program holds open without sharing its deletion.
    // Wine deletes a running program, but refuses the open file as Windows
    // does: the older program stays, writable, and is started again.
    QTest::newRow("different, cannot be removed")
        << int(HeldOpenOther) << 0 << none << true << int(KeptWritable);
#endif
    QTest::newRow("folder with files, not removable")
        << int(DirectoryAtExe) << 1 << none << false << int(DirectoryKept);
}

void tst_Deploy::deployment()
{
    QFETCH(int, fixture);
    QFETCH(int, model);
    QFETCH(QStringList, debugLines);
    QFETCH(bool, starts);
    QFETCH(int, outcome);

    const QString name = kModels.at(model);
    const QString exe = m_launcher.exePath(name);
    const QByteArray bundle = bundleEntry(name);
    // Something outside the deployment folder that the name at the program's
    // path shares or leads to; a deployment must leave it exactly as it was.
    QString outside;
    // What stands in the way of the folder.
    QString obstacle;

    QByteArray oldBytes;
    int oldMode = 0;
    // A second name keeps the old file reachable; Windows keeps attributes
    // per file, not per name, so there a second name would change with it.
#ifdef Q_OS_WIN
    bool secondName = false;
#else
    bool secondName = true;
#endif
    // The model whose program stands at the path, when not the bundle's.
    QString otherModel;
    switch (Fixture(fixture)) {
    case NoDocuments:
        break;
    case DocumentsIsFile:
        obstacle = m_launcher.documents();
        QVERIFY(writeFile(obstacle, "not a folder"));
        break;
    case FolderIsFile:
        obstacle = m_launcher.folder();
        QVERIFY(QDir().mkpath(m_launcher.documents()));
        QVERIFY(writeFile(obstacle, "not a folder"));
        break;
    case EmptyFolder:
        QVERIFY(QDir().mkpath(m_launcher.folder()));
        break;
    case SameFile:
        oldBytes = bundle;
        oldMode = 0755;
        break;
    case OtherContent:
        oldBytes = "an older build of the model program";
        oldMode = 0555;
        break;
    case LastByteDiffers:
        oldBytes = bundle;
        oldBytes[oldBytes.size() - 1] = char(oldBytes.at(oldBytes.size() - 1) ^ 0x5a);
        oldMode = 0555;
        break;
    case EmptyFile:
        oldMode = 0555;
        break;
    case GroupWritable:
        oldBytes = "an older build of the model program";
        oldMode = 0777;
        break;
#ifndef Q_OS_WIN
    case HardLinkToOther:
        oldBytes = "a file of the user's that has a second name in Tolma_APP";
        oldMode = 0444;
        break;
    case SameNotExecutable:
        oldBytes = bundle;
        oldMode = 0444;
        secondName = false;
        break;
    case SameNotExecutableLinked:
        oldBytes = bundle;
        oldMode = 0444;
        break;
    case LinkToUserFile:
        outside = m_launcher.home() + QStringLiteral("/my notes.txt");
        QVERIFY(writeFile(outside, "the user's own notes"));
        QVERIFY(setOldTime(outside));
        QVERIFY(setMode(outside, 0400));
        QVERIFY(QDir().mkpath(m_launcher.folder()));
        QVERIFY(symbolicLink(outside, exe));
        break;
    case LinkToDevice:
        outside = QStringLiteral("/dev/zero");
        QVERIFY(QDir().mkpath(m_launcher.folder()));
        QVERIFY(symbolicLink(outside, exe));
        break;
    case DanglingLink:
        outside = m_launcher.home() + QStringLiteral("/nothing here");
        QVERIFY(QDir().mkpath(m_launcher.folder()));
        QVERIFY(symbolicLink(outside, exe));
        break;
    case Fifo:
        QVERIFY(QDir().mkpath(m_launcher.folder()));
        QVERIFY(makeFifo(exe));
        break;
#else
    case HeldOpenOther:
        otherModel = kModels.at(1);
        oldBytes = bundleEntry(otherModel);
        oldMode = 0444;
        secondName = false;
        break;
#endif
    default:
        QFAIL("fixture not built on this system");
    case DirectoryAtExe:
        QVERIFY(QDir().mkpath(exe));
        QVERIFY(writeFile(exe + QStringLiteral("/kept.txt"), "a file in the folder"));
        QVERIFY(setMode(exe, 0777));
        break;
    }
    if (oldMode) {
        QVERIFY(QDir().mkpath(m_launcher.folder()));
        QVERIFY(writeFile(exe, oldBytes));
        QVERIFY(setOldTime(exe));
        QVERIFY(setMode(exe, oldMode));
#ifndef Q_OS_WIN
        if (secondName) {
            // Keeps the old file reachable, so that what happened to it
            // stays visible after its name in Tolma_APP is gone.
            outside = m_launcher.home() + QStringLiteral("/second name");
            QVERIFY(hardLink(exe, outside));
        }
#endif
    }
    // Held open for reading without sharing its deletion, as a running
    // program's file is on Windows.
    QFile holder(exe);
    if (Fixture(fixture) == HeldOpenOther)
        QVERIFY(holder.open(QIODevice::ReadOnly));
    const FileState before = stateOf(exe);
    const FileState outsideBefore = stateOf(outside);
    const FileState obstacleBefore = stateOf(obstacle);
    const FileState keptBefore = stateOf(exe + QStringLiteral("/kept.txt"));

    BoxCloser boxes;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *waiting = window.findChild<QLabel *>(QStringLiteral("label_waiting"));
    QVERIFY(waiting);

    QStringList lines;
    {
        DebugLines capture;
        {
            Watchdog watchdog(20000, "a click on OK");
            clickOk(window, model);
        }
        // The whole deployment happens inside the click.
        const FileState after = stateOf(exe);

        switch (Outcome(outcome)) {
        case BundleCopy:
            QVERIFY(after.isRegular);
            QVERIFY(after.bytes == bundle);
            QCOMPARE(MainWindow::GetFileMd5(exe),
                     MainWindow::GetFileMd5(QStringLiteral(":/exe/") + name + QStringLiteral(".exe")));
            // Readable and startable by everyone, writable by no one.
            QCOMPARE(octal(after.mode), octal(kDeployedMode));
            break;
        case Untouched:
        case StartableAgain:
            QVERIFY(after.isRegular);
            QCOMPARE(after.inode, before.inode);
            QCOMPARE(after.modified, kOldTime);
            QCOMPARE(octal(after.mode),
                     outcome == Untouched ? octal(before.mode) : octal(kDeployedMode));
            QVERIFY(after.bytes == before.bytes);
            break;
        case NoFile: {
            QVERIFY(!after.exists);
            const FileState obstacleAfter = stateOf(obstacle);
            QVERIFY(obstacleAfter.isRegular);
            QCOMPARE(obstacleAfter.inode, obstacleBefore.inode);
            QVERIFY(obstacleAfter.bytes == obstacleBefore.bytes);
            break;
        }
        case KeptWritable:
            QVERIFY(after.isRegular);
            QCOMPARE(after.inode, before.inode);
            QCOMPARE(after.modified, kOldTime);
            QVERIFY(after.bytes == before.bytes);
            QVERIFY2(after.mode & 0222, qPrintable(octal(after.mode)));
            break;
        case DirectoryKept: {
            QVERIFY(after.isDir);
            QCOMPARE(after.inode, before.inode);
            QCOMPARE(octal(after.mode), octal(before.mode));
            const FileState kept = stateOf(exe + QStringLiteral("/kept.txt"));
            QVERIFY(kept.isRegular);
            QCOMPARE(kept.inode, keptBefore.inode);
            QVERIFY(kept.bytes == keptBefore.bytes);
            break;
        }
        }

        if (!outside.isEmpty()) {
            const FileState outsideAfter = stateOf(outside);
            QCOMPARE(outsideAfter.exists, outsideBefore.exists);
            QCOMPARE(outsideAfter.inode, outsideBefore.inode);
            QCOMPARE(octal(outsideAfter.mode), octal(outsideBefore.mode));
            // A device's times change with every write to it, by anyone.
            if (outsideBefore.isRegular)
                QCOMPARE(outsideAfter.modified, outsideBefore.modified);
            QVERIFY(outsideAfter.bytes == outsideBefore.bytes);
            if (outcome == BundleCopy)
                QVERIFY(after.inode != outsideBefore.inode);
        }

        QVERIFY(!waiting->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(waiting->isHidden(), 5000);
        lines = capture.lines();
    }
    // Joined, so that a failure shows the lines themselves.
    QCOMPARE(lines.join(QLatin1Char('\n')), debugLines.join(QLatin1Char('\n')));

    if (starts) {
        QVERIFY(boxes.boxes.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!readModelReports(m_launcher.reports()).isEmpty(), 5000);
        const QList<ModelReport> started = readModelReports(m_launcher.reports());
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.first().arguments, startArguments(exe));
        QCOMPARE(started.first().model, otherModel.isEmpty() ? name : otherModel);
    } else {
        QCOMPARE(boxes.texts(), QStringList{name + QStringLiteral(" 运行失败")});
        QCOMPARE(readModelReports(m_launcher.reports()).size(), 0);
    }
}

void tst_Deploy::everyClickDeploysAndStartsTheCurrentSelection()
{
    BoxCloser boxes;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *waiting = window.findChild<QLabel *>(QStringLiteral("label_waiting"));
    QVERIFY(waiting);

    DebugLines capture;
    struct Step
    {
        int model;
        int zqm, c6k; // reports expected after the step
        int boxes;
    };
    const Step steps[] = {
        {0, 1, 0, 0},
        {1, 1, 1, 0},
        {2, 1, 1, 1},
        {0, 2, 1, 1},
        {1, 2, 2, 1},
    };
    FileState firstCopy;
    for (const Step &step : steps) {
        // The third model cannot be deployed: a folder holds its place.
        if (step.model == 2)
            QVERIFY(QDir().mkpath(m_launcher.exePath(kModels.at(2))));
        clickOk(window, step.model);
        QTRY_VERIFY_WITH_TIMEOUT(waiting->isHidden(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(readModelReports(m_launcher.reports()).size(), step.zqm + step.c6k, 5000);
        QCOMPARE(reportsOf(kModels.at(0)).size(), step.zqm);
        QCOMPARE(reportsOf(kModels.at(1)).size(), step.c6k);
        QCOMPARE(boxes.boxes.size(), step.boxes);
        if (step.boxes)
            QCOMPARE(boxes.texts().last(), kModels.at(2) + QStringLiteral(" 运行失败"));
        if (!firstCopy.exists)
            firstCopy = stateOf(m_launcher.exePath(kModels.at(0)));
    }
    // Only the first click had to create the folder, and the second click
    // on the first model found its copy current and left it alone.
    QCOMPARE(capture.lines(), QStringList{kFolderCreated});
    const FileState lastCopy = stateOf(m_launcher.exePath(kModels.at(0)));
    QCOMPARE(lastCopy.inode, firstCopy.inode);
    QCOMPARE(lastCopy.modified, firstCopy.modified);
    QCOMPARE(readModelReports(m_launcher.reports()).size(), 4);
}

QTEST_MAIN(tst_Deploy)
#include "tst_deploy.moc"
