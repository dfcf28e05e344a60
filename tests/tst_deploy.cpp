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

#ifndef Q_OS_WIN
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

// What is at a path, as far as a deployment can change it.
struct FileState
{
    bool exists = false;
    bool isDir = false;
    quint64 inode = 0;
    int mode = 0; // permission bits
    QDateTime modified;
    QByteArray bytes;
};

FileState stateOf(const QString &path)
{
    FileState state;
#ifndef Q_OS_WIN
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return state;
    state.exists = true;
    state.isDir = S_ISDIR(st.st_mode);
    state.inode = st.st_ino;
    state.mode = st.st_mode & 07777;
#endif
    state.modified = QFileInfo(path).lastModified();
    if (!state.isDir)
        state.bytes = fileContent(path);
    return state;
}

bool setMode(const QString &path, int mode)
{
#ifndef Q_OS_WIN
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
#else
    Q_UNUSED(path)
    Q_UNUSED(mode)
    return false;
#endif
}

bool hardLink(const QString &existing, const QString &link)
{
#ifndef Q_OS_WIN
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(link).constData()) == 0;
#else
    Q_UNUSED(existing)
    Q_UNUSED(link)
    return false;
#endif
}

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
#ifdef Q_OS_WIN
    QSKIP("The Documents folder is redirected through HOME, which Windows does not consult");
#endif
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
        if (report.arguments == QStringList{m_launcher.exePath(model), m_launcher.exePath(model)})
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
    DirectoryAtExe,      // a folder, writable for everyone, at the file's path
};

enum Outcome {
    BundleCopy,          // a fresh copy of the bundle entry, 0555
    Untouched,           // the fixture's file as it was
    NoFile,              // nothing at the file's path, the obstacle unchanged
    DirectoryKept,       // still the folder, made writable for its owner only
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
    QTest::newRow("present, different, not removable")
        << int(DirectoryAtExe) << 0 << none << false << int(DirectoryKept);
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
    // The deployed file's old inode, kept reachable by a second name so that
    // what happened to it before its removal stays visible.
    const QString oldInode = m_launcher.home() + QStringLiteral("/old inode");
    QString obstacle;

    QByteArray oldBytes;
    int oldMode = 0;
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
    case DirectoryAtExe:
        QVERIFY(QDir().mkpath(exe));
        QVERIFY(setMode(exe, 0777));
        break;
    }
    if (oldMode) {
        QVERIFY(QDir().mkpath(m_launcher.folder()));
        QVERIFY(writeFile(exe, oldBytes));
        QVERIFY(setOldTime(exe));
        QVERIFY(setMode(exe, oldMode));
        QVERIFY(hardLink(exe, oldInode));
    }
    const FileState before = stateOf(exe);
    const FileState obstacleBefore = stateOf(obstacle);

    BoxCloser boxes;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *waiting = window.findChild<QLabel *>(QStringLiteral("label_waiting"));
    QVERIFY(waiting);

    QStringList lines;
    {
        DebugLines capture;
        clickOk(window, model);
        // The whole deployment happens inside the click.
        const FileState after = stateOf(exe);

        switch (Outcome(outcome)) {
        case BundleCopy:
            QVERIFY(after.exists);
            QVERIFY(!after.isDir);
            QVERIFY(after.bytes == bundle);
            QCOMPARE(MainWindow::GetFileMd5(exe),
                     MainWindow::GetFileMd5(QStringLiteral(":/exe/") + name + QStringLiteral(".exe")));
            // Readable and startable by everyone, writable by no one.
            QCOMPARE(QString::number(after.mode, 8), QStringLiteral("555"));
            break;
        case Untouched:
            QCOMPARE(after.inode, before.inode);
            QCOMPARE(after.modified, kOldTime);
            QCOMPARE(QString::number(after.mode, 8), QString::number(before.mode, 8));
            QVERIFY(after.bytes == before.bytes);
            break;
        case NoFile: {
            QVERIFY(!after.exists);
            const FileState obstacleAfter = stateOf(obstacle);
            QVERIFY(!obstacleAfter.isDir);
            QCOMPARE(obstacleAfter.inode, obstacleBefore.inode);
            QVERIFY(obstacleAfter.bytes == obstacleBefore.bytes);
            break;
        }
        case DirectoryKept:
            QVERIFY(after.isDir);
            QCOMPARE(after.inode, before.inode);
            // Made writable for removal, but for its owner only.
            QVERIFY2(after.mode & 0200, qPrintable(QString::number(after.mode, 8)));
            QVERIFY2(!(after.mode & 022), qPrintable(QString::number(after.mode, 8)));
            break;
        }

        if (oldMode && outcome == BundleCopy) {
            // The old file was removed and a new one made, not rewritten in
            // place; on its way out it was writable for its owner only.
            const FileState old = stateOf(oldInode);
            QVERIFY(old.bytes == oldBytes);
            QVERIFY2(old.mode & 0200, qPrintable(QString::number(old.mode, 8)));
            QVERIFY2(!(old.mode & 022), qPrintable(QString::number(old.mode, 8)));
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
        QCOMPARE(started.first().arguments, (QStringList{exe, exe}));
        QCOMPARE(started.first().model, name);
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
