// Writes one synthetic model program for the deployment benchmark: a file of
// an exact size that begins with "MZ" like a Windows program and that zlib at
// its default level shrinks by about 90 %, as real model programs do. The
// bytes are a deterministic function of the seed, so every build embeds the
// same files.
//
// usage: tolma_bench_model <output file> <size in bytes> <seed>
//
// The content imitates the mix found in an executable: short stretches of
// irregular bytes (code, tables), repeats of recent stretches (similar
// functions, relocations) and zero padding between sections. The generator
// measures the ratio it produced with qCompress, the same call the resource
// compiler uses, and fails when it leaves the 88-92 % band, so a change here
// cannot silently turn the benchmark into one about another kind of data.

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QTextStream>


namespace {

// splitmix64: tiny, fast and identical on every platform and compiler.
class Random
{
public:
    explicit Random(quint64 seed) : m_state(seed) {}

    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [low, high].
    qint64 between(qint64 low, qint64 high)
    {
        return low + qint64(next() % quint64(high - low + 1));
    }

private:
    quint64 m_state;
};

// The window zlib can reach back into.
constexpr qint64 kWindow = 32 * 1024;

// Share of each kind of stretch, in per mille, and their lengths. Tuned so
// that zlib at its default level saves about 90 %.
constexpr int kIrregularPerMille = 500;
constexpr int kZeroPerMille = 90;
constexpr qint64 kIrregularMin = 8, kIrregularMax = 48;
constexpr qint64 kRepeatMin = 24, kRepeatMax = 320;
constexpr qint64 kZeroMin = 64, kZeroMax = 1024;

QByteArray generate(qint64 size, quint64 seed)
{
    QByteArray data(int(size), Qt::Uninitialized);
    char *out = data.data();
    Random random(seed);

    out[0] = 'M';
    out[1] = 'Z';
    qint64 pos = 2;
    while (pos < size) {
        const int kind = int(random.next() % 1000);
        qint64 length;
        if (pos < kWindow / 4 || kind < kIrregularPerMille) {
            // Irregular bytes, but not uniformly so: most of them take only
            // a few bits, as opcodes and small operands do.
            length = random.between(kIrregularMin, kIrregularMax);
            for (qint64 i = 0; i < length && pos + i < size; ++i) {
                const quint64 r = random.next();
                out[pos + i] = char((r & 0x7) == 0 ? (r >> 8) & 0xFF : (r >> 8) & 0x1F);
            }
        } else if (kind < kIrregularPerMille + kZeroPerMille) {
            length = random.between(kZeroMin, kZeroMax);
            for (qint64 i = 0; i < length && pos + i < size; ++i)
                out[pos + i] = 0;
        } else {
            length = random.between(kRepeatMin, kRepeatMax);
            const qint64 distance = random.between(1, qMin(pos, kWindow));
            // Byte by byte: a repeat may overlap the bytes it produces.
            for (qint64 i = 0; i < length && pos + i < size; ++i)
                out[pos + i] = out[pos + i - distance];
        }
        pos += length;
    }
    return data;
}

int fail(const QString &message)
{
    QTextStream(stderr) << "tolma_bench_model: " << message << '\n';
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4)
        return fail(QStringLiteral("usage: tolma_bench_model <output file> <size in bytes> <seed>"));

    const QString output = QString::fromLocal8Bit(argv[1]);
    bool sizeOk = false;
    bool seedOk = false;
    const qint64 size = QByteArray(argv[2]).toLongLong(&sizeOk);
    const quint64 seed = QByteArray(argv[3]).toULongLong(&seedOk);
    // QByteArray holds at most 2 GiB - 1; the models are far smaller.
    if (!sizeOk || size < 2 || size > 1024 * 1024 * 1024)
        return fail(QStringLiteral("size must be between 2 bytes and 1 GiB: %1").arg(QString::fromLocal8Bit(argv[2])));
    if (!seedOk)
        return fail(QStringLiteral("seed must be a non-negative integer: %1").arg(QString::fromLocal8Bit(argv[3])));

    const QByteArray data = generate(size, seed);

    // Default level (-1), as the resource compiler compresses.
    const qint64 packed = qCompress(data, -1).size();
    const double saved = 100.0 * (1.0 - double(packed) / double(size));
    QTextStream(stdout) << output << ": " << size << " bytes, zlib saves "
                        << QString::number(saved, 'f', 1) << " %\n";
    if (saved < 88.0 || saved > 92.0)
        return fail(QStringLiteral("zlib saves %1 % of %2, outside 88-92 %")
                        .arg(saved, 0, 'f', 1)
                        .arg(output));

    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != size || !file.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(output, file.errorString()));
    return 0;
}
