// Measures what one OK click costs: the launcher's own window and slot,
// against a bundle that carries synthetic model programs of the real sizes.
//
// usage: tolma_benchmark [model] [-n repetitions]
//
// For the chosen model the OK slot is timed in three situations of the
// deployed file: missing, equal to the embedded program, and present with
// other content of the same size. Beside it runs the floor that any
// implementation of the check has to pay for the same entry: one zlib
// inflate of the entry, the MD5 of those bytes and the MD5 of the deployed
// file read from disk. Peak memory is the high-water mark of the resident
// set above the resident set just before the measured step.
//
// Every round runs all situations and the floor once, so that load on the
// machine spreads evenly over them; one round before the measured ones warms
// the page cache and the allocator. Each slot run gets a window of its own,
// destroyed right after the click: the window is the context of the launch
// that the slot schedules 300 ms ahead, so the launch never runs and nothing
// is started (the synthetic programs could not run anyway).

#include "MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QResource>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include <algorithm>
#include <memory>

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Ends the run; caught in main() so that the temporary home is removed.
struct Failure
{
    QString message;
};

[[noreturn]] void die(const QString &message)
{
    throw Failure{message};
}

// --- resident memory, from the kernel's own accounting -------------------

// Reads one "Vm...:  <n> kB" line of /proc/self/status; -1 when missing.
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(prefix)) {
            const QByteArray value = line.mid(prefix.size()).trimmed();
            bool ok = false;
            const qint64 kb = value.left(value.indexOf(' ')).toLongLong(&ok);
            return ok ? kb : -1;
        }
    }
    return -1;
}

// Brackets one measured step: the kernel's high-water mark is reset to the
// current resident set, which is the baseline, and read again afterwards.
class PeakProbe
{
public:
    void start()
    {
        QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
        m_valid = clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
        clearRefs.close();
        m_baselineKb = m_valid ? statusKb("VmRSS") : -1;
        m_valid = m_valid && m_baselineKb >= 0;
    }

    // Bytes of peak resident memory above the baseline; -1 when the system
    // does not tell.
    qint64 stop() const
    {
        if (!m_valid)
            return -1;
        const qint64 peakKb = statusKb("VmHWM");
        return peakKb < 0 ? -1 : (peakKb - m_baselineKb) * 1024;
    }

private:
    bool m_valid = false;
    qint64 m_baselineKb = -1;
};

// --- figures ---------------------------------------------------------------

struct Series
{
    QVector<double> ms;
    QVector<qint64> peakBytes;

    static double median(QVector<double> values)
    {
        std::sort(values.begin(), values.end());
        const int n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    }
    double medianMs() const { return median(ms); }
    double minMs() const { return *std::min_element(ms.begin(), ms.end()); }
    double maxMs() const { return *std::max_element(ms.begin(), ms.end()); }
    bool hasPeak() const
    {
        return std::none_of(peakBytes.begin(), peakBytes.end(), [](qint64 b) { return b < 0; });
    }
    double medianPeak() const
    {
        QVector<double> values;
        for (qint64 b : peakBytes)
            values.append(double(b));
        return median(values);
    }
};

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString grouped(qint64 value)
{
    QString digits = QString::number(value);
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

QString megabytes(double bytes)
{
    return fixed(bytes / 1e6, 1);
}

// --- the three situations of the deployed file ---------------------------

enum class Situation { Missing, Equal, Different };
const Situation kSituations[] = {Situation::Missing, Situation::Equal, Situation::Different};

QString situationName(Situation situation)
{
    switch (situation) {
    case Situation::Missing:
        return QStringLiteral("missing");
    case Situation::Equal:
        return QStringLiteral("equal");
    case Situation::Different:
        return QStringLiteral("different");
    }
    return QString();
}

// Large blocks: the floor should not pay for small reads.
QByteArray md5OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        die(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray block(1 << 20, Qt::Uninitialized);
    qint64 n;
    while ((n = file.read(block.data(), block.size())) > 0)
        hash.addData(block.constData(), int(n));
    if (n < 0)
        die(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return hash.result();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        die(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

class Benchmark
{
public:
    Benchmark(const QString &model, const QString &deployFolder, const QString &scratchFolder)
        : m_model(model)
        , m_entryPath(QStringLiteral(":/exe/") + model + QStringLiteral(".exe"))
        , m_deployedPath(deployFolder + model + QStringLiteral(".exe"))
        , m_scratchPath(scratchFolder + QStringLiteral("/written.bin"))
    {
        QResource entry(m_entryPath);
        if (!entry.isValid())
            die(QStringLiteral("the bundle has no %1").arg(m_entryPath));
        m_storedSize = entry.size();
        m_compressed = entry.compressionAlgorithm() == QResource::ZlibCompression;
        if (entry.compressionAlgorithm() == QResource::ZstdCompression)
            die(QStringLiteral("%1 is zstd-compressed; the launcher's bundle uses zlib").arg(m_entryPath));

        // Reference bytes, to check every click's result and to make the
        // deployed file of the "different" situation.
        const QByteArray bytes = inflate(entry);
        m_modelSize = bytes.size();
        if (!bytes.startsWith("MZ"))
            die(QStringLiteral("%1 does not begin with \"MZ\"").arg(m_entryPath));
        m_entryMd5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);

        // Other content, same size: every 4 KiB page differs in one byte.
        m_otherContent = bytes;
        for (int i = 0; i < m_otherContent.size(); i += 4096)
            m_otherContent[i] = char(~m_otherContent[i]);
    }

    qint64 modelSize() const { return m_modelSize; }
    qint64 storedSize() const { return m_storedSize; }
    bool compressed() const { return m_compressed; }
    const QString &deployedPath() const { return m_deployedPath; }

    // One click on OK in a fresh window, with the deployed file prepared for
    // the situation beforehand and checked afterwards.
    void runSlot(Situation situation, Series *series)
    {
        prepare(situation);

        auto window = std::make_unique<MainWindow>();
        auto *combo = window->findChild<QComboBox *>(QStringLiteral("comboBox_model"));
        auto *ok = window->findChild<QPushButton *>(QStringLiteral("QBtn_ok"));
        if (!combo || !ok)
            die(QStringLiteral("the window has no comboBox_model or QBtn_ok"));
        const int index = combo->findText(m_model);
        if (index < 0)
            die(QStringLiteral("the selector has no model %1").arg(m_model));
        combo->setCurrentIndex(index);
        window->show();
        // Let the window settle (style sheets, artwork) as it has before a
        // user can click; nothing is scheduled yet.
        QCoreApplication::processEvents();

        PeakProbe probe;
        QElapsedTimer timer;
        probe.start();
        timer.start();
        ok->click();
        const double ms = msSince(timer);
        const qint64 peak = probe.stop();

        // Cancels the launch scheduled by the slot before it can run.
        window.reset();

        check(situation);
        if (series) {
            series->ms.append(ms);
            series->peakBytes.append(peak);
        }
    }

    struct FloorRun
    {
        Series total;
        QVector<double> inflateMs, entryMd5Ms, deployedMd5Ms, writeMs;
    };

    // The unavoidable work of the check for this entry, each step done the
    // cheapest straightforward way; the deployed file is the one an "equal"
    // click leaves behind. Writing a copy is timed on its own, outside the
    // floor, for the explanation of the "missing" and "different" figures.
    void runFloor(FloorRun *run)
    {
        prepare(Situation::Equal);

        PeakProbe probe;
        QElapsedTimer timer;
        probe.start();
        timer.start();

        QResource entry(m_entryPath);
        const QByteArray bytes = inflate(entry);
        const double inflated = msSince(timer);
        const QByteArray entryMd5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
        const double hashed = msSince(timer);
        const QByteArray deployedMd5 = md5OfFile(m_deployedPath);
        const double total = msSince(timer);
        const qint64 peak = probe.stop();

        if (bytes.size() != m_modelSize || entryMd5 != m_entryMd5 || deployedMd5 != m_entryMd5)
            die(QStringLiteral("the floor read different bytes than expected"));

        QElapsedTimer writeTimer;
        writeTimer.start();
        writeFile(m_scratchPath, bytes);
        const double written = msSince(writeTimer);
        QFile::remove(m_scratchPath);

        if (run) {
            run->total.ms.append(total);
            run->total.peakBytes.append(peak);
            run->inflateMs.append(inflated);
            run->entryMd5Ms.append(hashed - inflated);
            run->deployedMd5Ms.append(total - hashed);
            run->writeMs.append(written);
        }
    }

private:
    // For a compressed entry the resource compiler stores the unpacked size
    // as 4 big-endian bytes in front of the zlib stream, which is exactly
    // what qUncompress takes.
    QByteArray inflate(const QResource &entry) const
    {
        const auto *data = reinterpret_cast<const char *>(entry.data());
        if (!m_compressed)
            return QByteArray(data, int(entry.size()));
        QByteArray bytes = qUncompress(reinterpret_cast<const uchar *>(data), int(entry.size()));
        if (bytes.isEmpty() || bytes.size() != entry.uncompressedSize())
            die(QStringLiteral("inflating %1 failed").arg(m_entryPath));
        return bytes;
    }

    void prepare(Situation situation)
    {
        switch (situation) {
        case Situation::Missing:
            if (QFile::exists(m_deployedPath) && !QFile::remove(m_deployedPath))
                die(QStringLiteral("cannot remove %1").arg(m_deployedPath));
            break;
        case Situation::Equal:
            // The click or floor run before this one was checked to leave
            // the entry's bytes in place.
            if (QFileInfo(m_deployedPath).size() != m_modelSize)
                die(QStringLiteral("no deployed copy to compare with at %1").arg(m_deployedPath));
            break;
        case Situation::Different:
            if (QFile::exists(m_deployedPath) && !QFile::remove(m_deployedPath))
                die(QStringLiteral("cannot remove %1").arg(m_deployedPath));
            writeFile(m_deployedPath, m_otherContent);
            break;
        }
    }

    // Whatever the situation, the click must leave the entry's exact bytes.
    void check(Situation situation) const
    {
        if (!QFile::exists(m_deployedPath) || md5OfFile(m_deployedPath) != m_entryMd5)
            die(QStringLiteral("after a click in the \"%1\" situation %2 is not the embedded program")
                    .arg(situationName(situation), m_deployedPath));
    }

    QString m_model;
    QString m_entryPath;
    QString m_deployedPath;
    QString m_scratchPath;
    qint64 m_modelSize = 0;
    qint64 m_storedSize = 0;
    bool m_compressed = false;
    QByteArray m_entryMd5;
    QByteArray m_otherContent;
};

QString pad(const QString &text, int width)
{
    return text.rightJustified(width);
}

// Parses the arguments, runs the warm-up and the measured rounds and prints
// the figures.
int run(QApplication &application)
{
    QElapsedTimer wall;
    wall.start();
    QCoreApplication::setApplicationName(QStringLiteral("tolma_benchmark"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times the launcher's OK slot for one model against the floor of its work."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("model"),
                                 QStringLiteral("ZQM-T4K, VKT-C6K or VKT-C12K (default VKT-C12K)"),
                                 QStringLiteral("[model]"));
    const QCommandLineOption repetitionsOption(
        {QStringLiteral("n"), QStringLiteral("repetitions")},
        QStringLiteral("Measured rounds, each one click per situation and one floor run (default 7)."),
        QStringLiteral("count"), QStringLiteral("7"));
    parser.addOption(repetitionsOption);
    parser.process(application);

    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        parser.showHelp(1);
    const QString model = positional.isEmpty() ? QStringLiteral("VKT-C12K") : positional.first();
    bool repetitionsOk = false;
    const int repetitions = parser.value(repetitionsOption).toInt(&repetitionsOk);
    if (!repetitionsOk || repetitions < 1 || repetitions > 100)
        die(QStringLiteral("repetitions must be between 1 and 100"));

    // Own home, so that the Documents folder, and with it everything the
    // slot writes, lies in a temporary folder that is removed at the end.
    // The toolkit reads these variables whenever it is asked for a location.
    QTemporaryDir home;
    if (!home.isValid())
        die(QStringLiteral("cannot create a temporary home: %1").arg(home.errorString()));
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.startsWith(home.path()))
        die(QStringLiteral("the Documents folder %1 is not inside the temporary home").arg(documents));
    const QString deployFolder = documents + QStringLiteral("/Tolma_APP/");
    const QString scratchFolder = home.path() + QStringLiteral("/scratch");
    if (!QDir().mkpath(scratchFolder))
        die(QStringLiteral("cannot create %1").arg(scratchFolder));

    Benchmark benchmark(model, deployFolder, scratchFolder);

    out() << "Tolma deployment benchmark: model " << model << ", "
          << grouped(benchmark.modelSize()) << " bytes, stored "
          << (benchmark.compressed() ? QStringLiteral("zlib-compressed in ") + grouped(benchmark.storedSize())
                                           + QStringLiteral(" bytes (")
                                           + fixed(100.0 * (1.0 - double(benchmark.storedSize())
                                                                      / double(benchmark.modelSize())),
                                                   1)
                                           + QStringLiteral(" % saved)")
                                     : QStringLiteral("uncompressed"))
          << '\n'
          << "platform " << QGuiApplication::platformName() << ", deployed to " << benchmark.deployedPath()
          << '\n'
          << "1 warm-up round, then " << repetitions
          << (repetitions == 1 ? " measured round" : " measured rounds")
          << "; figures are medians, times in ms, memory in MB (10^6 bytes)\n"
          << Qt::endl;

    // Warm-up round: page cache, allocator, the deployment folder's creation.
    for (Situation situation : kSituations)
        benchmark.runSlot(situation, nullptr);
    benchmark.runFloor(nullptr);

    Series slotRuns[3];
    Benchmark::FloorRun floorRuns;
    for (int round = 0; round < repetitions; ++round) {
        for (int i = 0; i < 3; ++i)
            benchmark.runSlot(kSituations[i], &slotRuns[i]);
        benchmark.runFloor(&floorRuns);
    }

    const double floorMs = floorRuns.total.medianMs();
    const double modelBytes = double(benchmark.modelSize());
    out() << "floor = inflate + MD5 of the entry + MD5 of the deployed file: " << fixed(floorMs, 1)
          << " ms (" << fixed(floorRuns.total.minMs(), 1) << " - " << fixed(floorRuns.total.maxMs(), 1) << ")\n"
          << "  inflate " << fixed(Series::median(floorRuns.inflateMs), 1) << ", MD5 of the entry "
          << fixed(Series::median(floorRuns.entryMd5Ms), 1) << ", MD5 of the deployed file "
          << fixed(Series::median(floorRuns.deployedMd5Ms), 1) << "\n"
          << "  peak above baseline "
          << (floorRuns.total.hasPeak() ? megabytes(floorRuns.total.medianPeak()) + QStringLiteral(" MB = ")
                                          + fixed(floorRuns.total.medianPeak() / modelBytes, 2)
                                          + QStringLiteral(" x model")
                                    : QStringLiteral("n/a"))
          << "\n"
          << "  not in the floor: writing the inflated bytes to a new file "
          << fixed(Series::median(floorRuns.writeMs), 1) << "\n\n";

    out() << QStringLiteral("situation").leftJustified(10) << pad(QStringLiteral("slot ms"), 9)
          << pad(QStringLiteral("(min - max)"), 17) << pad(QStringLiteral("slot/floor"), 12)
          << pad(QStringLiteral("time"), 8) << pad(QStringLiteral("peak MB"), 9)
          << pad(QStringLiteral("peak/model"), 12) << pad(QStringLiteral("memory"), 8) << '\n';
    bool allMet = true;
    for (int i = 0; i < 3; ++i) {
        const Series &s = slotRuns[i];
        const double ratio = s.medianMs() / floorMs;
        const bool timeMet = ratio <= 1.2;
        QString peakText = QStringLiteral("n/a");
        QString peakRatioText = QStringLiteral("n/a");
        QString memoryVerdict = QStringLiteral("n/a");
        if (s.hasPeak()) {
            const double peakRatio = s.medianPeak() / modelBytes;
            peakText = megabytes(s.medianPeak());
            peakRatioText = fixed(peakRatio, 2);
            memoryVerdict = peakRatio <= 1.2 ? QStringLiteral("met") : QStringLiteral("MISSED");
            allMet = allMet && peakRatio <= 1.2;
        }
        allMet = allMet && timeMet;
        out() << situationName(kSituations[i]).leftJustified(10) << pad(fixed(s.medianMs(), 1), 9)
              << pad(QStringLiteral("(") + fixed(s.minMs(), 1) + QStringLiteral(" - ") + fixed(s.maxMs(), 1)
                         + QStringLiteral(")"),
                     17)
              << pad(fixed(ratio, 2), 12) << pad(timeMet ? QStringLiteral("met") : QStringLiteral("MISSED"), 8)
              << pad(peakText, 9) << pad(peakRatioText, 12) << pad(memoryVerdict, 8) << '\n';
    }
    out() << "\naim: slot <= 1.2 x floor and peak <= 1.2 x model size in every situation: "
          << (allMet ? "met" : "missed") << '\n'
          << "run time " << fixed(msSince(wall) / 1000.0, 1) << " s" << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    try {
        return run(application);
    } catch (const Failure &failure) {
        out().flush();
        QTextStream(stderr) << "tolma_benchmark: " << failure.message << '\n';
        return 1;
    }
}
