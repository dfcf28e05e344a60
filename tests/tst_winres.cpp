// Checks the launcher's own Windows resources: the icon group and its image,
// the version block and the language every resource is filed under.
//
// In the Windows build they are read from the built launcher itself, whose
// file is checked as well: a 64-bit GUI program that imports only DLLs that
// Windows itself has, as it is handed out as a single file. Elsewhere the
// resource script is compiled with MinGW's windres and the .res file is
// checked.
//
// TOLMA_LAUNCHER: the built launcher.
// TOLMA_WINDRES: windres to run (may be empty: the test is then skipped).
// TOLMA_RC_FILE: the resource script.

#include "PeImage.h"
#include "TestSupport.h"

#include <QtTest>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVector>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The resource types below are plain numbers here; windows.h has them as
// pointer-typed macros.
#undef RT_ICON
#undef RT_GROUP_ICON
#undef RT_VERSION
#undef RT_MANIFEST
#endif

#ifndef TOLMA_LAUNCHER
#error "TOLMA_LAUNCHER must be defined"
#endif
#ifndef TOLMA_WINDRES
#error "TOLMA_WINDRES must be defined (an empty string when windres is not available)"
#endif
#ifndef TOLMA_RC_FILE
#error "TOLMA_RC_FILE must be defined"
#endif

namespace {

enum : quint16 {
    RT_ICON = 3,
    RT_GROUP_ICON = 14,
    RT_VERSION = 16,
    RT_MANIFEST = 24,
};

constexpr quint16 kLangEnglishUs = 1033;
constexpr quint32 kIconImageBytes = 40 + 256 * 256 * 4 + 256 * 256 / 8;

int align4(int v)
{
    return (v + 3) & ~3;
}

// The .res file is read only where the script is compiled here; the Windows
// build reads the resources out of the launcher itself.
#ifndef Q_OS_WIN
// Reads a TYPE or NAME field: 0xFFFF followed by an ordinal, or a
// NUL-terminated UTF-16 string.
bool readNameOrId(const QByteArray &d, int &pos, int end, quint16 *id, QString *name)
{
    if (pos + 2 > end)
        return false;
    if (word(d, pos) == 0xFFFF) {
        if (pos + 4 > end)
            return false;
        *id = word(d, pos + 2);
        pos += 4;
        return true;
    }
    *id = 0;
    while (true) {
        if (pos + 2 > end)
            return false;
        const quint16 c = word(d, pos);
        pos += 2;
        if (c == 0)
            return true;
        name->append(QChar(c));
    }
}

bool parseRes(const QByteArray &d, QVector<ResEntry> *entries, QString *error)
{
    int pos = 0;
    while (pos < d.size()) {
        if (pos + 8 > d.size()) {
            *error = QStringLiteral("truncated resource header at %1").arg(pos);
            return false;
        }
        const quint32 dataSize = dword(d, pos);
        const quint32 headerSize = dword(d, pos + 4);
        if (headerSize < 32 || pos + qint64(headerSize) + dataSize > d.size()) {
            *error = QStringLiteral("bad sizes in resource header at %1").arg(pos);
            return false;
        }
        const int headerEnd = pos + int(headerSize);
        ResEntry e;
        int p = pos + 8;
        if (!readNameOrId(d, p, headerEnd, &e.typeId, &e.typeName)
            || !readNameOrId(d, p, headerEnd, &e.nameId, &e.name)) {
            *error = QStringLiteral("bad TYPE or NAME in resource header at %1").arg(pos);
            return false;
        }
        p = pos + align4(p - pos);
        // DataVersion (4), MemoryFlags (2), LanguageId (2), Version (4), Characteristics (4)
        if (p + 16 != headerEnd) {
            *error = QStringLiteral("header at %1 is %2 bytes, fields end at %3")
                         .arg(pos).arg(headerSize).arg(p + 16 - pos);
            return false;
        }
        e.language = word(d, p + 6);
        e.data = d.mid(headerEnd, int(dataSize));
        // The file starts with an empty entry that only marks it as a 32-bit .res.
        const bool marker = pos == 0 && e.typeId == 0 && e.typeName.isEmpty() && dataSize == 0;
        if (!marker)
            entries->append(e);
        pos = align4(headerEnd + int(dataSize));
    }
    return true;
}

#endif

// A block of the version resource: VS_VERSIONINFO, StringFileInfo,
// StringTable, String, VarFileInfo or Var.
struct VerNode
{
    QString key;
    quint16 type = 0; // 1: text value, 0: binary value
    QByteArray value;
    QVector<VerNode> children;

    const VerNode *child(const QString &k) const
    {
        for (const VerNode &c : children)
            if (c.key == k)
                return &c;
        return nullptr;
    }

    QString text() const
    {
        QString s;
        for (int i = 0; i + 1 < value.size(); i += 2) {
            const quint16 c = word(value, i);
            if (c == 0)
                break;
            s.append(QChar(c));
        }
        return s;
    }
};

// Blocks are DWORD-aligned relative to the start of the resource data.
bool parseVerNode(const QByteArray &d, int pos, int limit, VerNode *node, QString *error)
{
    if (pos + 6 > limit) {
        *error = QStringLiteral("truncated version block at %1").arg(pos);
        return false;
    }
    const int length = word(d, pos);
    const int valueLength = word(d, pos + 2);
    node->type = word(d, pos + 4);
    const int end = pos + length;
    if (length < 6 || end > limit) {
        *error = QStringLiteral("bad length %1 of version block at %2").arg(length).arg(pos);
        return false;
    }
    int p = pos + 6;
    while (true) {
        if (p + 2 > end) {
            *error = QStringLiteral("unterminated key in version block at %1").arg(pos);
            return false;
        }
        const quint16 c = word(d, p);
        p += 2;
        if (c == 0)
            break;
        node->key.append(QChar(c));
    }
    p = align4(p);
    const int valueBytes = node->type == 1 ? valueLength * 2 : valueLength;
    if (p + valueBytes > end) {
        *error = QStringLiteral("value of \"%1\" runs past its block").arg(node->key);
        return false;
    }
    node->value = d.mid(p, valueBytes);
    p = align4(p + valueBytes);
    while (p < end) {
        VerNode child;
        if (!parseVerNode(d, p, end, &child, error))
            return false;
        p = align4(p + word(d, p));
        node->children.append(child);
    }
    return true;
}

} // namespace

class TestWinRes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void resourceTypes_data();
    void resourceTypes();
    void onlyThreeResourcesAllUsEnglish();

    void iconGroup();
    void iconImage();

    void versionResourceId();
    void fixedFileInfo_data();
    void fixedFileInfo();
    void stringTableLayout();
    void strings_data();
    void strings();
    void translation();

#ifdef Q_OS_WIN
    void executableHeader_data();
    void executableHeader();
    void noMinGWOrQtDllImported_data();
    void noMinGWOrQtDllImported();
    void importedDllInSystemDirectory_data();
    void importedDllInSystemDirectory();
#endif

private:
    const ResEntry *find(quint16 type) const;

    QVector<ResEntry> m_entries;
    VerNode m_version;
#ifdef Q_OS_WIN
    PeImage m_image;
#endif
};

void TestWinRes::initTestCase()
{
    QString error;
#ifdef Q_OS_WIN
    const QString launcher = QStringLiteral(TOLMA_LAUNCHER);
    QVERIFY2(PeReader().read(launcher, &m_image, &error),
             qPrintable(launcher + QStringLiteral(": ") + error));
    m_entries = m_image.resources;
    // Every Windows program imports KERNEL32; without it the import checks
    // below would pass on a directory that was never found.
    QVERIFY2(m_image.imports.contains(QStringLiteral("KERNEL32.dll"), Qt::CaseInsensitive),
             qPrintable(QStringLiteral("imports: ") + m_image.imports.join(QStringLiteral(", "))));
#else
    const QString configured = QStringLiteral(TOLMA_WINDRES);
    if (configured.isEmpty())
        QSKIP("no windres configured (TOLMA_WINDRES is empty); install binutils-mingw-w64-x86-64");
    // Run windres by absolute path: without a MinGW gcc beside it, it then
    // falls back to the gcc in its own folder as its C preprocessor.
    QString windres = QFileInfo(configured).isAbsolute()
                          ? configured
                          : QStandardPaths::findExecutable(configured);
    if (windres.isEmpty() || !QFileInfo(windres).isExecutable())
        QSKIP(qPrintable(QStringLiteral("windres \"%1\" not found").arg(configured)));

    const QString rcFile = QStringLiteral(TOLMA_RC_FILE);
    QVERIFY2(QFileInfo::exists(rcFile), qPrintable(rcFile + QStringLiteral(" does not exist")));

    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qUtf8Printable(temporaryDirFailure(dir)));
    const QString resFile = dir.filePath(QStringLiteral("out.res"));

    QProcess proc;
    // Another working folder than the script's: the icon must be found
    // relative to the script itself.
    proc.setWorkingDirectory(dir.path());
    proc.start(windres, {QStringLiteral("-O"), QStringLiteral("res"), QStringLiteral("-o"), resFile, rcFile});
    QVERIFY2(proc.waitForFinished(60000), qPrintable(proc.errorString()));
    QVERIFY2(proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0,
             qPrintable(QStringLiteral("windres failed: ") + QString::fromLocal8Bit(proc.readAllStandardError())));

    QFile f(resFile);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.errorString()));
    QVERIFY2(parseRes(f.readAll(), &m_entries, &error), qPrintable(error));
#endif

    const ResEntry *version = find(RT_VERSION);
    QVERIFY2(version, "no RT_VERSION resource");
    QVERIFY2(parseVerNode(version->data, 0, version->data.size(), &m_version, &error), qPrintable(error));
}

const ResEntry *TestWinRes::find(quint16 type) const
{
    for (const ResEntry &e : m_entries)
        if (e.typeId == type)
            return &e;
    return nullptr;
}

void TestWinRes::resourceTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("count");

    QTest::newRow("one icon image") << int(RT_ICON) << 1;
    QTest::newRow("one icon group") << int(RT_GROUP_ICON) << 1;
    QTest::newRow("one version block") << int(RT_VERSION) << 1;
    QTest::newRow("no manifest") << int(RT_MANIFEST) << 0;
}

void TestWinRes::resourceTypes()
{
    QFETCH(int, type);
    QFETCH(int, count);

    int found = 0;
    for (const ResEntry &e : m_entries)
        if (e.typeName.isEmpty() && e.typeId == type)
            ++found;
    QCOMPARE(found, count);
}

void TestWinRes::onlyThreeResourcesAllUsEnglish()
{
    // Icon image, icon group and version block; nothing else.
    QCOMPARE(m_entries.size(), 3);
    for (const ResEntry &e : m_entries)
        QCOMPARE(e.language, kLangEnglishUs);
}

void TestWinRes::iconGroup()
{
    const ResEntry *group = find(RT_GROUP_ICON);
    QVERIFY(group);
    // Qt's Windows platform plugin loads the icon by this name.
    QCOMPARE(group->nameId, quint16(0));
    QCOMPARE(group->name, QStringLiteral("IDI_ICON1"));

    const QByteArray &d = group->data;
    QCOMPARE(d.size(), 6 + 14);
    QCOMPARE(word(d, 0), quint16(0)); // reserved
    QCOMPARE(word(d, 2), quint16(1)); // icon, not cursor
    QCOMPARE(word(d, 4), quint16(1)); // one image
    QCOMPARE(uchar(d[6]), uchar(0));  // width 256
    QCOMPARE(uchar(d[7]), uchar(0));  // height 256
    QCOMPARE(uchar(d[8]), uchar(0));  // no palette
    QCOMPARE(word(d, 10), quint16(1));  // planes
    QCOMPARE(word(d, 12), quint16(32)); // bits per pixel
    QCOMPARE(dword(d, 14), kIconImageBytes);

    const ResEntry *image = find(RT_ICON);
    QVERIFY(image);
    QVERIFY(image->name.isEmpty());
    QCOMPARE(word(d, 18), image->nameId);
}

void TestWinRes::iconImage()
{
    const ResEntry *image = find(RT_ICON);
    QVERIFY(image);
    const QByteArray &d = image->data;
    QCOMPARE(quint32(d.size()), kIconImageBytes);

    QCOMPARE(dword(d, 0), quint32(40));       // BITMAPINFOHEADER
    QCOMPARE(qint32(dword(d, 4)), 256);       // width
    QCOMPARE(qint32(dword(d, 8)), 512);       // colour bitmap and mask
    QCOMPARE(word(d, 12), quint16(1));        // planes
    QCOMPARE(word(d, 14), quint16(32));       // bits per pixel
    QCOMPARE(dword(d, 16), quint32(0));       // BI_RGB

    // Rows are stored bottom-up; the top-left pixel lies outside the rounded
    // corner and must be transparent in both the alpha channel and the mask,
    // the centre opaque.
    auto alpha = [&d](int x, int y) { return uchar(d[40 + ((255 - y) * 256 + x) * 4 + 3]); };
    auto maskBit = [&d](int x, int y) {
        const int at = 40 + 256 * 256 * 4 + (255 - y) * 32 + x / 8;
        return (uchar(d[at]) >> (7 - x % 8)) & 1;
    };
    QCOMPARE(alpha(0, 0), uchar(0));
    QCOMPARE(maskBit(0, 0), 1);
    QCOMPARE(alpha(255, 255), uchar(0));
    QCOMPARE(maskBit(255, 255), 1);
    QCOMPARE(alpha(128, 128), uchar(255));
    QCOMPARE(maskBit(128, 128), 0);
}

void TestWinRes::versionResourceId()
{
    // Windows looks the version block up by the ordinal 1 (VS_VERSION_INFO).
    const ResEntry *version = find(RT_VERSION);
    QVERIFY(version);
    QVERIFY(version->name.isEmpty());
    QCOMPARE(version->nameId, quint16(1));
    QCOMPARE(m_version.key, QStringLiteral("VS_VERSION_INFO"));
}

void TestWinRes::fixedFileInfo_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<quint32>("expected");

    QTest::newRow("signature") << 0 << quint32(0xFEEF04BD);
    QTest::newRow("file version 1.0") << 8 << quint32(0x00010000);
    QTest::newRow("file version .1.1") << 12 << quint32(0x00010001);
    QTest::newRow("product version 1.0") << 16 << quint32(0x00010000);
    QTest::newRow("product version .1.1") << 20 << quint32(0x00010001);
    QTest::newRow("flags mask") << 24 << quint32(0x3F);
    QTest::newRow("flags") << 28 << quint32(0);
    QTest::newRow("OS VOS__WINDOWS32") << 32 << quint32(0x4);
    QTest::newRow("type VFT_APP") << 36 << quint32(0x1);
    QTest::newRow("subtype") << 40 << quint32(0);
    QTest::newRow("date high") << 44 << quint32(0);
    QTest::newRow("date low") << 48 << quint32(0);
}

void TestWinRes::fixedFileInfo()
{
    QFETCH(int, offset);
    QFETCH(quint32, expected);

    QCOMPARE(m_version.value.size(), 52); // VS_FIXEDFILEINFO
    QCOMPARE(dword(m_version.value, offset), expected);
}

static const QStringList kStringKeys = {
    QStringLiteral("CompanyName"),    QStringLiteral("FileDescription"),
    QStringLiteral("FileVersion"),    QStringLiteral("ProductVersion"),
    QStringLiteral("LegalCopyright"), QStringLiteral("LegalTrademarks"),
    QStringLiteral("OriginalFilename"), QStringLiteral("ProductName"),
    QStringLiteral("InternalName"),
};

void TestWinRes::stringTableLayout()
{
    const VerNode *info = m_version.child(QStringLiteral("StringFileInfo"));
    QVERIFY(info);
    QCOMPARE(info->children.size(), 1);
    const VerNode &table = info->children.first();
    QCOMPARE(table.key, QStringLiteral("080404b0"));

    QStringList keys;
    for (const VerNode &s : table.children) {
        QCOMPARE(s.type, quint16(1));
        keys << s.key;
    }
    QCOMPARE(keys, kStringKeys);
}

void TestWinRes::strings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("exact"); // false: value must only appear in the text

    QTest::newRow("CompanyName") << "CompanyName" << "Tolma." << true;
    QTest::newRow("FileDescription") << "FileDescription" << "Tolma Software" << true;
    QTest::newRow("FileVersion") << "FileVersion" << "1.0.1.1" << true;
    QTest::newRow("ProductVersion") << "ProductVersion" << "1.0.1.1" << true;
    QTest::newRow("LegalCopyright names 2022") << "LegalCopyright" << "2022" << false;
    QTest::newRow("LegalCopyright names the company") << "LegalCopyright" << "Tolma" << false;
    QTest::newRow("LegalTrademarks") << "LegalTrademarks" << "Tolma" << true;
    QTest::newRow("OriginalFilename") << "OriginalFilename" << "Tolma.exe" << true;
    QTest::newRow("ProductName") << "ProductName" << "Tolma" << true;
    QTest::newRow("InternalName") << "InternalName" << "Tolma.exe" << true;
}

void TestWinRes::strings()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, exact);

    const VerNode *info = m_version.child(QStringLiteral("StringFileInfo"));
    QVERIFY(info);
    const VerNode *table = info->child(QStringLiteral("080404b0"));
    QVERIFY(table);
    const VerNode *s = table->child(key);
    QVERIFY2(s, qPrintable(key + QStringLiteral(" missing")));
    if (exact)
        QCOMPARE(s->text(), value);
    else
        QVERIFY2(s->text().contains(value), qPrintable(s->text()));
}

void TestWinRes::translation()
{
    const VerNode *info = m_version.child(QStringLiteral("VarFileInfo"));
    QVERIFY(info);
    const VerNode *var = info->child(QStringLiteral("Translation"));
    QVERIFY(var);
    QCOMPARE(var->type, quint16(0));
    QCOMPARE(var->value.size(), 4);
    QCOMPARE(word(var->value, 0), quint16(0x0804)); // Chinese (PRC)
    QCOMPARE(word(var->value, 2), quint16(1200));   // UTF-16
}

#ifdef Q_OS_WIN
void TestWinRes::executableHeader_data()
{
    QTest::addColumn<quint32>("actual");
    QTest::addColumn<quint32>("expected");

    QTest::newRow("machine x86-64") << quint32(m_image.machine) << quint32(0x8664);
    QTest::newRow("PE32+ optional header") << quint32(m_image.optionalMagic) << quint32(0x20B);
    QTest::newRow("subsystem Windows GUI") << quint32(m_image.subsystem) << quint32(2);
}

void TestWinRes::executableHeader()
{
    QFETCH(quint32, actual);
    QFETCH(quint32, expected);

    QVERIFY2(actual == expected, qPrintable(QStringLiteral("0x%1, expected 0x%2")
                                                .arg(actual, 0, 16).arg(expected, 0, 16)));
}

// The launcher is handed out as one file: whatever MinGW or Qt brings must be
// linked in, not imported, delay-loaded or not.
void TestWinRes::noMinGWOrQtDllImported_data()
{
    QTest::addColumn<QString>("pattern");

    QTest::newRow("Qt") << "Qt5*.dll";
    QTest::newRow("C++ runtime") << "libstdc++*";
    QTest::newRow("GCC runtime") << "libgcc*";
    QTest::newRow("winpthreads") << "libwinpthread*";
}

void TestWinRes::noMinGWOrQtDllImported()
{
    QFETCH(QString, pattern);

    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                QRegularExpression::CaseInsensitiveOption);
    QVERIFY(re.isValid());
    for (const QString &dll : m_image.imports + m_image.delayImports)
        QVERIFY2(!re.match(dll).hasMatch(), qPrintable(QStringLiteral("imports ") + dll));
}

void TestWinRes::importedDllInSystemDirectory_data()
{
    QTest::addColumn<QString>("dll");

    for (const QString &dll : qAsConst(m_image.imports))
        QTest::newRow(qPrintable(dll)) << dll;
    for (const QString &dll : qAsConst(m_image.delayImports))
        QTest::newRow(qPrintable(QStringLiteral("delay-loaded ") + dll)) << dll;
}

void TestWinRes::importedDllInSystemDirectory()
{
    QFETCH(QString, dll);

    wchar_t buffer[MAX_PATH];
    const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
    QVERIFY(length > 0 && length < MAX_PATH);
    const QString system = QDir::fromNativeSeparators(QString::fromWCharArray(buffer, int(length)));
    const QFileInfo file(QDir(system).filePath(dll));
    QVERIFY2(file.isFile(), qPrintable(file.filePath() + QStringLiteral(" does not exist")));
}
#endif

QTEST_MAIN(TestWinRes)
#include "tst_winres.moc"
