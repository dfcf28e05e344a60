// Draws the launcher's artwork: the window backgrounds, the button and
// selector faces (uncompressed 24-bit BMP) and the application icon (.ico
// with one 256x256 32-bit image).
//
// Everything but the lettering is set pixel by pixel with integer arithmetic,
// so each frame, border, gradient row and triangle can be recomputed and
// checked exactly; only the text is anti-aliased. The files are written byte
// by byte here instead of through Qt's image writers so that the format
// (header fields, resolution, row order) never changes with the Qt version.
//
// Usage: assetgen <resources-folder>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "assetgen: %s\n", qPrintable(message));
    std::exit(1);
}

struct Rgb
{
    int r;
    int g;
    int b;
};

constexpr Rgb hex(quint32 v)
{
    return Rgb{int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff)};
}

QRgb toQRgb(Rgb c)
{
    return qRgb(c.r, c.g, c.b);
}

// Linear interpolation from a (t == 0) to b (t == n), rounded to nearest.
Rgb lerp(Rgb a, Rgb b, int t, int n)
{
    if (n <= 0)
        return a;
    auto ch = [t, n](int from, int to) { return (from * (n - t) + to * t + n / 2) / n; };
    return Rgb{ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b)};
}

// --- Window layout -------------------------------------------------------
// The window is frameless; the widgets sit at fixed positions, so the
// artwork has to leave room for them (see the caption) and the OK faces
// have to blend into the background rows they are shown over.

constexpr int kWinW = 500;
constexpr int kWinH = 300;

constexpr Rgb kFrame = hex(0x6795cb);
constexpr int kStripTop = 2;
constexpr int kStripBottom = 25;
constexpr Rgb kStripStart = hex(0x366b85);
constexpr Rgb kStripEnd = hex(0x0d2a48);
constexpr int kBodyTop = kStripBottom + 1;
constexpr int kBodyBottom = kWinH - 2;
constexpr Rgb kBodyStart = hex(0x000b43);
constexpr Rgb kBodyEnd = hex(0x062870);

constexpr Rgb kLogoRed = hex(0xff0000);
constexpr int kLogoX = 91;
constexpr int kLogoY = 73;
constexpr int kLogoW = 322;
constexpr int kLogoH = 70;
constexpr int kLogoRadius = 10;

constexpr Rgb kCaptionGrey = hex(0xd2d2d2);
// The version label starts at x 78, so the caption must end well before it.
constexpr int kCaptionLeft = 8;
constexpr int kCaptionRight = 72;

constexpr int kOkX = 357;
constexpr int kOkY = 210;
constexpr int kOkW = 84;
constexpr int kOkH = 40;
constexpr int kOkRadius = 5;
constexpr Rgb kOkOutline = hex(0x0c1320);

constexpr int kCloseSize = 16;
constexpr Rgb kCloseTop = hex(0x336681);
constexpr Rgb kCloseBottom = hex(0x0d2a48);

constexpr int kComboW = 276;
constexpr int kComboH = 40;
constexpr Rgb kComboField = hex(0x16295e);
constexpr Rgb kComboBorder = hex(0x040e27);
constexpr int kArrowX = 255;
constexpr int kArrowY = 18;
constexpr int kArrowW = 8;
constexpr int kArrowH = 5;

constexpr int kIconSize = 256;
constexpr int kIconRadius = 44;

Rgb stripColour(int row)
{
    return lerp(kStripStart, kStripEnd, row - kStripTop, kStripBottom - kStripTop);
}

Rgb bodyColour(int row)
{
    return lerp(kBodyStart, kBodyEnd, row - kBodyTop, kBodyBottom - kBodyTop);
}

// True when the centre of pixel (x, y) lies inside a w x h rectangle at the
// origin whose corners are rounded with radius r. Done in half-pixel units
// so the test is exact integer arithmetic.
bool insideRounded(int x, int y, int w, int h, int r)
{
    if (x < 0 || y < 0 || x >= w || y >= h)
        return false;
    const int px = 2 * x + 1;
    const int py = 2 * y + 1;
    const int R = 2 * r;
    const int cx = std::clamp(px, R, 2 * w - R);
    const int cy = std::clamp(py, R, 2 * h - R);
    const int dx = px - cx;
    const int dy = py - cy;
    return dx * dx + dy * dy <= R * R;
}

// --- Fonts ---------------------------------------------------------------

struct FontSource
{
    QStringList candidates;
    QString family;
    QString package;
};

QString loadFont(const FontSource &src)
{
    for (const QString &path : src.candidates) {
        if (!QFileInfo::exists(path))
            continue;
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0)
            fail(QStringLiteral("cannot load font file %1").arg(path));
        if (!QFontDatabase::applicationFontFamilies(id).contains(src.family))
            fail(QStringLiteral("font file %1 does not provide the family \"%2\"")
                     .arg(path, src.family));
        return src.family;
    }
    fail(QStringLiteral("font \"%1\" not found (looked for %2); install the Debian package %3")
             .arg(src.family, src.candidates.join(QStringLiteral(", ")), src.package));
}

// Small labels are hinted so their strokes sit on whole pixels; the large
// script lettering is drawn from the unhinted design outline.
QFont makeFont(const QString &family, int pixelSize, QFont::HintingPreference hinting)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setHintingPreference(hinting);
    return f;
}

enum class HAlign { Left, Centre };

// Fills the text's outline into box: scaled down (never up) until its ink
// fits, centred vertically, and either centred or left-aligned horizontally.
// Working from the outline keeps the result independent of the glyph cache
// and of the desktop's anti-aliasing settings.
void drawText(QImage &img, const QString &text, const QFont &font, const QRectF &box,
              QColor colour, HAlign align)
{
    QPainterPath glyphs;
    glyphs.setFillRule(Qt::WindingFill);
    glyphs.addText(0, 0, font, text);
    // Script letters overlap where they join. Filled as separate outlines,
    // the anti-aliased edges inside those joins leave faint seams, so merge
    // everything into one outline first.
    const QPainterPath path = glyphs.simplified();
    const QRectF ink = path.boundingRect();
    if (ink.isEmpty())
        fail(QStringLiteral("font \"%1\" has no outline for \"%2\"").arg(font.family(), text));
    const qreal scale = std::min({qreal(1), box.width() / ink.width(), box.height() / ink.height()});
    const qreal w = ink.width() * scale;
    const qreal h = ink.height() * scale;
    const qreal left = align == HAlign::Centre ? box.left() + (box.width() - w) / 2 : box.left();
    const qreal top = box.top() + (box.height() - h) / 2;

    QTransform t;
    if (scale == 1) {
        // Keep the glyph origin on a whole pixel, where the hinting put the stems.
        t.translate(qRound(left - ink.left()), qRound(top - ink.top()));
    } else {
        t.translate(left, top);
        t.scale(scale, scale);
        t.translate(-ink.left(), -ink.top());
    }

    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.fillPath(t.map(path), colour);
}

struct Fonts
{
    QString script; // logo lettering
    QString cjk;    // captions and button labels
};

// --- Pictures ------------------------------------------------------------

QImage background(const Fonts &fonts, const QString &caption)
{
    QImage img(kWinW, kWinH, QImage::Format_RGB32);
    for (int y = 0; y < kWinH; ++y) {
        for (int x = 0; x < kWinW; ++x) {
            Rgb c;
            if (x == 0 || y == 0 || x == kWinW - 1 || y == kWinH - 1)
                c = kFrame;
            else if (y < kStripTop) // the line between frame and strip continues the strip's start
                c = kStripStart;
            else if (y <= kStripBottom)
                c = stripColour(y);
            else
                c = bodyColour(y);
            img.setPixel(x, y, toQRgb(c));
        }
    }

    for (int y = 0; y < kLogoH; ++y)
        for (int x = 0; x < kLogoW; ++x)
            if (insideRounded(x, y, kLogoW, kLogoH, kLogoRadius))
                img.setPixel(kLogoX + x, kLogoY + y, toQRgb(kLogoRed));
    drawText(img, QStringLiteral("Tolma"), makeFont(fonts.script, 56, QFont::PreferNoHinting),
             QRectF(kLogoX + 16, kLogoY + 8, kLogoW - 32, kLogoH - 16), Qt::white, HAlign::Centre);

    drawText(img, caption, makeFont(fonts.cjk, 14, QFont::PreferFullHinting),
             QRectF(kCaptionLeft, kStripTop + 5, kCaptionRight - kCaptionLeft, 14),
             QColor(kCaptionGrey.r, kCaptionGrey.g, kCaptionGrey.b), HAlign::Left);
    return img;
}

QImage okFace(const Fonts &fonts, Rgb top, Rgb bottom, const QString &label)
{
    QImage img(kOkW, kOkH, QImage::Format_RGB32);
    for (int y = 0; y < kOkH; ++y) {
        for (int x = 0; x < kOkW; ++x) {
            Rgb c;
            if (!insideRounded(x, y, kOkW, kOkH, kOkRadius)) {
                // Outside the rounded corners the face shows what the window
                // has behind the button.
                c = bodyColour(kOkY + y);
            } else if (!insideRounded(x - 1, y, kOkW, kOkH, kOkRadius)
                       || !insideRounded(x + 1, y, kOkW, kOkH, kOkRadius)
                       || !insideRounded(x, y - 1, kOkW, kOkH, kOkRadius)
                       || !insideRounded(x, y + 1, kOkW, kOkH, kOkRadius)) {
                c = kOkOutline;
            } else {
                c = lerp(top, bottom, y - 1, kOkH - 3);
            }
            img.setPixel(x, y, toQRgb(c));
        }
    }
    drawText(img, label, makeFont(fonts.cjk, 16, QFont::PreferFullHinting), QRectF(8, 10, kOkW - 16, kOkH - 20),
             Qt::white, HAlign::Centre);
    return img;
}

QImage closeFace(Rgb cross)
{
    QImage img(kCloseSize, kCloseSize, QImage::Format_RGB32);
    for (int y = 0; y < kCloseSize; ++y) {
        const QRgb c = toQRgb(lerp(kCloseTop, kCloseBottom, y, kCloseSize - 1));
        for (int x = 0; x < kCloseSize; ++x)
            img.setPixel(x, y, c);
    }
    for (int i = 4; i <= 11; ++i) {
        img.setPixel(i, i, toQRgb(cross));
        img.setPixel(kCloseSize - 1 - i, i, toQRgb(cross));
    }
    return img;
}

QImage comboFace(Rgb arrow)
{
    QImage img(kComboW, kComboH, QImage::Format_RGB32);
    for (int y = 0; y < kComboH; ++y) {
        for (int x = 0; x < kComboW; ++x) {
            const bool edge = x == 0 || y == 0 || x == kComboW - 1 || y == kComboH - 1;
            img.setPixel(x, y, toQRgb(edge ? kComboBorder : kComboField));
        }
    }
    // Downward triangle: each side moves in by (W/2)/H = 0.8 pixel per row,
    // rounded to the nearest pixel, so the rows are 8, 6, 4, 4 and 2 wide.
    for (int row = 0; row < kArrowH; ++row) {
        const int inset = (kArrowW * row + kArrowH) / (2 * kArrowH);
        for (int x = kArrowX + inset; x < kArrowX + kArrowW - inset; ++x)
            img.setPixel(x, kArrowY + row, toQRgb(arrow));
    }
    return img;
}

QImage icon(const Fonts &fonts)
{
    QImage img(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x)
            if (insideRounded(x, y, kIconSize, kIconSize, kIconRadius))
                img.setPixel(x, y, qRgba(kLogoRed.r, kLogoRed.g, kLogoRed.b, 255));
    drawText(img, QStringLiteral("Tolma"), makeFont(fonts.script, 120, QFont::PreferNoHinting),
             QRectF(24, 48, kIconSize - 48, kIconSize - 96), Qt::white, HAlign::Centre);
    return img.convertToFormat(QImage::Format_ARGB32);
}

// --- File formats --------------------------------------------------------

void put16(QByteArray &out, quint32 v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

void put32(QByteArray &out, quint32 v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

constexpr quint32 kPixelsPerMetre = 2835; // 72 dpi

void putInfoHeader(QByteArray &out, int width, int height, int bitCount, quint32 imageSize)
{
    put32(out, 40);
    put32(out, quint32(width));
    put32(out, quint32(height));
    put16(out, 1); // planes
    put16(out, quint32(bitCount));
    put32(out, 0); // BI_RGB
    put32(out, imageSize);
    put32(out, kPixelsPerMetre);
    put32(out, kPixelsPerMetre);
    put32(out, 0); // colours used
    put32(out, 0); // important colours
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()
        || !f.flush())
        fail(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
}

QByteArray bmp24(const QImage &img)
{
    const int w = img.width();
    const int h = img.height();
    const int stride = (w * 3 + 3) & ~3;
    const quint32 imageSize = quint32(stride) * quint32(h);

    QByteArray out;
    out.reserve(int(54 + imageSize));
    out.append("BM", 2);
    put32(out, 54 + imageSize);
    put32(out, 0);  // reserved
    put32(out, 54); // offset of the pixels
    putInfoHeader(out, w, h, 24, imageSize);
    for (int y = h - 1; y >= 0; --y) {
        const int rowStart = out.size();
        for (int x = 0; x < w; ++x) {
            const QRgb p = img.pixel(x, y);
            out.append(char(qBlue(p)));
            out.append(char(qGreen(p)));
            out.append(char(qRed(p)));
        }
        while (out.size() - rowStart < stride)
            out.append('\0');
    }
    return out;
}

// One 256x256 image, 32 bits with alpha, stored as a DIB: the header's
// height counts the colour bitmap and the AND mask together. Mask bits are
// set exactly where the pixel is fully transparent, for readers that ignore
// the alpha channel.
QByteArray ico32(const QImage &img)
{
    const int size = img.width();
    const quint32 xorBytes = quint32(size) * quint32(size) * 4;
    const int maskStride = ((size + 31) / 32) * 4;
    const quint32 andBytes = quint32(maskStride) * quint32(size);
    const quint32 imageBytes = 40 + xorBytes + andBytes;

    QByteArray out;
    put16(out, 0); // reserved
    put16(out, 1); // type: icon
    put16(out, 1); // one image
    out.append(char(size >= 256 ? 0 : size)); // 0 means 256
    out.append(char(size >= 256 ? 0 : size));
    out.append('\0'); // no palette
    out.append('\0'); // reserved
    put16(out, 1);    // planes
    put16(out, 32);   // bits per pixel
    put32(out, imageBytes);
    put32(out, 6 + 16); // image follows the directory

    putInfoHeader(out, size, size * 2, 32, xorBytes + andBytes);
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const QRgb p = img.pixel(x, y);
            out.append(char(qBlue(p)));
            out.append(char(qGreen(p)));
            out.append(char(qRed(p)));
            out.append(char(qAlpha(p)));
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < size; ++x)
            if (qAlpha(img.pixel(x, y)) == 0)
                row[x / 8] = char(uchar(row[x / 8]) | (0x80 >> (x % 8)));
        out.append(row);
    }
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    // The output must not depend on the caller's display or desktop settings.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList args = app.arguments();
    if (args.size() != 2)
        fail(QStringLiteral("usage: assetgen <resources-folder>"));
    const QDir root(args.at(1));
    if (!root.exists())
        fail(QStringLiteral("output folder %1 does not exist").arg(root.path()));
    if (!root.mkpath(QStringLiteral("Images")))
        fail(QStringLiteral("cannot create %1/Images").arg(root.path()));

    Fonts fonts;
    fonts.script = loadFont({{QStringLiteral("/usr/share/fonts/opentype/dancingscript/DancingScript-Bold.otf"),
                              QStringLiteral("/usr/share/fonts/truetype/dancingscript/DancingScript-Bold.otf"),
                              QStringLiteral("/usr/share/fonts/truetype/dancingscript/DancingScript-Bold.ttf")},
                             QStringLiteral("Dancing Script"),
                             QStringLiteral("fonts-dancingscript")});
    fonts.cjk = loadFont({{QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")},
                          QStringLiteral("WenQuanYi Micro Hei"),
                          QStringLiteral("fonts-wqy-microhei")});

    const Rgb okNormalTop = hex(0x245ab0), okNormalBottom = hex(0x123b76);
    const Rgb okFocusTop = hex(0x1f71f3), okFocusBottom = hex(0x134b98);
    const QString zhOk = QStringLiteral("确 定");
    const QString enOk = QStringLiteral("Sure");

    const struct
    {
        const char *name;
        QImage image;
    } bitmaps[] = {
        {"CH_Main.bmp", background(fonts, QStringLiteral("型号选择"))},
        {"EN_Main.bmp", background(fonts, QStringLiteral("Select Model"))},
        {"ok_normal.bmp", okFace(fonts, okNormalTop, okNormalBottom, zhOk)},
        {"ok_foucs.bmp", okFace(fonts, okFocusTop, okFocusBottom, zhOk)},
        {"EN_ok_Normal.bmp", okFace(fonts, okNormalTop, okNormalBottom, enOk)},
        {"EN_ok_Focus.bmp", okFace(fonts, okFocusTop, okFocusBottom, enOk)},
        {"close_normal.bmp", closeFace(hex(0xffffff))},
        {"close_focus.bmp", closeFace(hex(0x17a5ff))},
        {"combtn_normal.bmp", comboFace(hex(0x6795cb))},
        {"combtn__focus.bmp", comboFace(hex(0xe62129))},
    };
    for (const auto &b : bitmaps)
        writeFile(root.filePath(QStringLiteral("Images/") + QLatin1String(b.name)), bmp24(b.image));

    writeFile(root.filePath(QStringLiteral("Tolma.ico")), ico32(icon(fonts)));
    return 0;
}
