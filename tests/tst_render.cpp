/*
 * Compares the main window's painted pixels with exact colours rebuilt from the artwork's
 * gradients, in both languages. Each test builds the window through showWindow, which sets
 * g_languageCode and, for English, switches SetLanguage before construction. It then grabs the
 * window as an RGB32 image. cleanup resets both afterwards so no row inherits another's language.
 * The helpers strip, body, okNormal and the rest rebuild a gradient colour with lerp from a row
 * inside the artwork, and the probe tables pair a point with the colour expected there. Hover
 * tests move the pointer or send enter and leave events, then poll the grab until the face
 * changes.
 */
#include "ComBoxBtn.h"
#include "LanguageCode.h"
#include "MainWindow.h"
#include "SetLanguage.h"
#include "TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <memory>

namespace {

// The artwork is drawn with whole-number gradients (each channel rounded to
// nearest), so every pixel outside the lettering has one exact colour.
QColor lerp(QRgb from, QRgb to, int t, int n)
{
    // Integer interpolation rounded to nearest: adding n/2 before dividing rounds instead of
    // truncating. With a=0, b=10 and n=3: at t=1 this gives 11/3=3, and at t=2 it gives 21/3=7. At
    // t=0 it returns a exactly and at t=n it returns b exactly.
    const auto channel = [t, n](int a, int b) { return (a * (n - t) + b * t + n / 2) / n; };
    return QColor(channel(qRed(from), qRed(to)), channel(qGreen(from), qGreen(to)),
                  channel(qBlue(from), qBlue(to)));
}

const QColor kFrame(0x67, 0x95, 0xcb);
const QColor kLogoRed(0xff, 0x00, 0x00);

// Title strip: rows 2 to 25, teal to dark blue; row 1 continues its start.
QColor strip(int y)
{
    // Row 2 gives t=0 and row 25 gives t=23=n, so the first and last rows are exactly the two end
    // colours; the probe for row 25 writes that end colour out literally.
    return lerp(0x366b85, 0x0d2a48, y - 2, 23);
}

// Body: rows 26 to 298, navy shading.
QColor body(int y)
{
    // Row 26 maps to t=0 and row 298 to t=272, so the body's first and last rows are exactly its
    // two end colours.
    return lerp(0x000b43, 0x062870, y - 26, 272);
}

// OK faces at (357, 210), 84 x 40: gradient over rows 1 to 38 of the face.
constexpr int kOkX = 357;
constexpr int kOkY = 210;
// The row is counted from the top of the 84 x 40 face: row 1 gives t=0 and row 38 gives t=37. Rows
// 0 and 39 are the outline, not this gradient.
QColor okNormal(int row)
{
    return lerp(0x245ab0, 0x123b76, row - 1, 37);
}
QColor okHover(int row)
{
    // Same rows and divisor as okNormal, with the hovered face's end colours; the hover test
    // expects only these fill pixels to change.
    return lerp(0x1f71f3, 0x134b98, row - 1, 37);
}
const QColor kOkOutline(0x0c, 0x13, 0x20);

// Close faces, 16 x 16 at the button's corner (470, 5).
constexpr int kCloseX = 470;
constexpr int kCloseY = 5;
QColor closeShade(int row)
{
    // Row 0 is exactly the first colour and row 15, the last of the 16-pixel face, exactly the
    // second.
    return lerp(0x336681, 0x0d2a48, row, 15);
}
const QColor kCrossNormal(0xff, 0xff, 0xff);
const QColor kCrossHover(0x17, 0xa5, 0xff);

// Selector faces, 276 x 40 at (72, 210), triangle from (255, 18) of the face.
constexpr int kSelX = 72;
constexpr int kSelY = 210;
const QColor kSelField(0x16, 0x29, 0x5e);
const QColor kSelBorder(0x04, 0x0e, 0x27);
const QColor kArrowNormal(0x67, 0x95, 0xcb);
const QColor kArrowHover(0xe6, 0x21, 0x29);

// Two points on the bare body, clear of every widget and of the logo.
const QPoint kNeutral(250, 285);
// The second neutral point. movePointer always visits kNeutral and then this point, so the pointer
// has really moved within the window before the row's own path starts.
const QPoint kNeutralLeft(30, 285);

QImage grabWindow(QWidget &window)
{
    // RGB32 stores every pixel with an opaque alpha, so pixel() returns values that compare
    // directly with qRgb and QColor colours, whatever format grab() produced.
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QString describe(const QColor &colour)
{
    // name() gives a "#rrggbb" string without alpha, so a failed QCOMPARE prints both colours
    // readably instead of two opaque QColor objects.
    return colour.name();
}

// Moves the pointer through the window as the platform would report it, so
// the toolkit sends enter and leave events and updates :hover. In a newly
// shown window the first move that arrives only tells the window where the
// pointer is, and a move to where the pointer already was may not arrive at
// all; two distinct points on the bare background take care of both.
void movePointer(MainWindow &window, const QList<QPoint> &path)
{
    // Events go to the window handle, so they pass through the platform window as real pointer
    // moves do, rather than being delivered straight to a widget.
    for (const QPoint &point : QList<QPoint>{kNeutral, kNeutralLeft} + path)
        QTest::mouseMove(window.windowHandle(), point);
}

} // namespace

class tst_Render : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void artwork_data();
    void artwork();

    void backgroundDrawnUnscaled_data();
    void backgroundDrawnUnscaled();

    void languagesDifferInCaptionAndOkOnly();

    void hoverFaces_data();
    void hoverFaces();

    void openListLook();

private:
    std::unique_ptr<MainWindow> showWindow(int code);
    void languages();

    TemporaryHome m_home;
};

void tst_Render::initTestCase()
{
    QVERIFY2(m_home.activate(), qUtf8Printable(m_home.errorString()));
}

void tst_Render::cleanup()
{
    // Both language states go back to 0 after every test. showWindow switches the translation only
    // for code 1, so a Chinese window built after an English one relies on this reset.
    SetLanguage::instance()->setLanguage(0);
    g_languageCode = 0;
}

// Builds and shows the window as the program does for the given language.
std::unique_ptr<MainWindow> tst_Render::showWindow(int code)
{
    // The language state is set before the window is constructed, so construction sees it. Only
    // code 1 changes the translation; code 2 keeps whatever language 0 cleanup left behind.
    g_languageCode = code;
    if (code == 1)
        SetLanguage::instance()->setLanguage(1);
    auto window = std::make_unique<MainWindow>();
    window->show();
    // Returns null when the window never becomes exposed. Every caller QVERIFYs the pointer, so
    // this shows up as a failed check instead of a dereference of null.
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

void tst_Render::languages()
{
    // Shared data for tests that vary only by language: code 2 is the Chinese row and code 1 the
    // English one.
    QTest::addColumn<int>("code");
    QTest::newRow("chinese") << 2;
    QTest::newRow("english") << 1;
}

void tst_Render::artwork_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("colour");

    // Each probe is a point in window coordinates and the exact colour expected there. Where a
    // point is at a gradient's end, the colour is written literally instead of through strip or
    // body.
    const struct
    {
        const char *name;
        QPoint point;
        QColor colour;
    } probes[] = {
        {"frame top-left", {0, 0}, kFrame},
        {"frame bottom-right", {499, 299}, kFrame},
        {"frame top edge", {250, 0}, kFrame},
        {"frame left edge", {0, 150}, kFrame},
        {"frame right edge", {499, 150}, kFrame},
        {"frame bottom edge", {250, 299}, kFrame},
        {"line under the frame", {300, 1}, strip(2)},
        {"strip first row", {300, 2}, strip(2)},
        {"strip middle", {300, 13}, strip(13)},
        {"strip last row", {300, 25}, QColor(0x0d, 0x2a, 0x48)},
        {"body first row", {300, 26}, QColor(0x00, 0x0b, 0x43)},
        {"body middle", {30, 150}, body(150)},
        {"body last row", {300, 298}, QColor(0x06, 0x28, 0x70)},
        {"logo near bottom-left corner", {95, 140}, kLogoRed},
        {"logo near top-right corner", {405, 78}, kLogoRed},
        {"logo centre of left edge", {91, 108}, kLogoRed},
        {"outside logo's rounded corner", {91, 73}, body(73)},
        {"right of logo", {413, 108}, body(108)},
        {"below logo", {250, 143}, body(143)},
        {"ok top", {kOkX + 42, kOkY + 2}, okNormal(2)},
        {"ok bottom", {kOkX + 42, kOkY + 37}, okNormal(37)},
        {"ok left side", {kOkX + 4, kOkY + 20}, okNormal(20)},
        {"ok outline top", {kOkX + 42, kOkY}, kOkOutline},
        {"ok outline right", {kOkX + 83, kOkY + 20}, kOkOutline},
        {"ok corner shows the body", {kOkX, kOkY}, body(kOkY)},
        {"right of ok", {kOkX + 84, kOkY + 20}, body(kOkY + 20)},
        {"close top-left", {kCloseX, kCloseY}, closeShade(0)},
        {"close bottom-right", {kCloseX + 15, kCloseY + 15}, closeShade(15)},
        {"close cross falling", {kCloseX + 4, kCloseY + 4}, kCrossNormal},
        {"close cross rising", {kCloseX + 11, kCloseY + 4}, kCrossNormal},
        {"close cross centre", {kCloseX + 8, kCloseY + 8}, kCrossNormal},
        {"close between the arms", {kCloseX + 8, kCloseY + 4}, closeShade(4)},
        {"close button beyond face, right", {kCloseX + 17, kCloseY + 3}, strip(kCloseY + 3)},
        {"close button beyond face, below", {kCloseX + 3, kCloseY + 18}, strip(kCloseY + 18)},
        {"selector border top-left", {kSelX, kSelY}, kSelBorder},
        {"selector border bottom-right", {kSelX + 275, kSelY + 39}, kSelBorder},
        {"selector field left", {kSelX + 8, kSelY + 5}, kSelField},
        {"selector field below text", {kSelX + 138, kSelY + 37}, kSelField},
        {"selector triangle", {kSelX + 255 + 4, kSelY + 18 + 1}, kArrowNormal},
        {"selector triangle top-left", {kSelX + 255, kSelY + 18}, kArrowNormal},
        {"selector triangle tip", {kSelX + 258, kSelY + 22}, kArrowNormal},
        {"selector beside the tip", {kSelX + 256, kSelY + 22}, kSelField},
        {"selector below the triangle", {kSelX + 259, kSelY + 23}, kSelField},
        {"right of selector", {kSelX + 276, kSelY + 20}, body(kSelY + 20)},
        {"below selector", {kSelX + 100, kSelY + 40}, body(kSelY + 40)},
    };
    const struct
    {
        const char *name;
        int code;
    } languages[] = {{"chinese", 2}, {"english", 1}};
    // Every probe is added once for each language, with rows named like "english: ok top", so a
    // failure names both the language and the spot.
    for (const auto &language : languages)
        for (const auto &probe : probes)
            QTest::addRow("%s: %s", language.name, probe.name)
                << language.code << probe.point << probe.colour;
}

void tst_Render::artwork()
{
    QFETCH(int, code);
    QFETCH(QPoint, point);
    QFETCH(QColor, colour);

    // Each row builds, shows and grabs a window of its own. No grab is shared between rows, so one
    // row's hover or language state cannot leak into another.
    const auto window = showWindow(code);
    QVERIFY(window);
    const QImage image = grabWindow(*window);
    // A 500 x 300 grab confirms the window is shown unscaled, so the probe coordinates index the
    // artwork one to one.
    QCOMPARE(image.size(), QSize(500, 300));
    // All these pixels come from bitmaps drawn one to one: no tolerance.
    QCOMPARE(describe(QColor(image.pixel(point))), describe(colour));
}

void tst_Render::backgroundDrawnUnscaled_data()
{
    languages();
}

void tst_Render::backgroundDrawnUnscaled()
{
    QFETCH(int, code);

    const auto window = showWindow(code);
    QVERIFY(window);
    const QImage image = grabWindow(*window);
    // The expected background follows the code: 2 loads the Chinese image and any other code the
    // English one, both converted to RGB32 like the grab.
    const QImage background =
        QImage(code == 2 ? QStringLiteral(":/Images/CH_Main") : QStringLiteral(":/Images/EN_Main"))
            .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(background.size(), QSize(500, 300));

    // Wherever no visible widget paints, the window shows its background
    // pixel for pixel, from the top-left corner and without scaling.
    QRegion covered;
    // Only the visible direct children of the central widget are masked out. Their geometry
    // rectangles are used as window pixel coordinates.
    for (QWidget *child : window->centralWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            covered += child->geometry();
    int compared = 0;
    int differing = 0;
    QPoint firstDifference;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 500; ++x) {
            if (covered.contains(QPoint(x, y)))
                continue;
            ++compared;
            // The post-increment equals 0 only for the first mismatch, so only the first point is
            // recorded while every mismatch is still counted.
            if (image.pixel(x, y) != background.pixel(x, y) && differing++ == 0)
                firstDifference = QPoint(x, y);
        }
    }
    // At least 100000 of the 150000 pixels must have been compared, so a mask that covered almost
    // everything cannot pass with nothing checked.
    QVERIFY(compared > 400 * 250);
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels differ, first at %2,%3")
                                            .arg(differing)
                                            .arg(firstDifference.x())
                                            .arg(firstDifference.y())));
}

void tst_Render::languagesDifferInCaptionAndOkOnly()
{
    // The Chinese window is built first, while language 0 from the last cleanup is still in force.
    // Each window is destroyed when its block ends, before the next one is built.
    QImage chinese;
    QImage english;
    {
        const auto window = showWindow(2);
        QVERIFY(window);
        chinese = grabWindow(*window);
    }
    {
        const auto window = showWindow(1);
        QVERIFY(window);
        // Built under the English translation, as the program builds it.
        auto *waiting = window->findChild<QLabel *>(QStringLiteral("label_waiting"));
        QVERIFY(waiting);
        // Shows that the English translation really applied before the window was built: the
        // waiting label carries the English text.
        QCOMPARE(waiting->text(), QStringLiteral("Please wait for the app to start"));
        english = grabWindow(*window);
    }
    QCOMPARE(chinese.size(), english.size());

    // The caption's lettering lies in a box at (8, 7), 64 x 14; a pixel
    // around it for the anti-aliasing.
    const QRect caption(QPoint(7, 6), QPoint(72, 21));
    const QRect ok(kOkX, kOkY, 84, 40);
    int inCaption = 0;
    int inOk = 0;
    QList<QPoint> elsewhere;
    for (int y = 0; y < chinese.height(); ++y) {
        for (int x = 0; x < chinese.width(); ++x) {
            // Pixels equal in both grabs are skipped. Each differing pixel is counted in the
            // caption box first, then in the OK face, and otherwise recorded as a stray.
            if (chinese.pixel(x, y) == english.pixel(x, y))
                continue;
            if (caption.contains(x, y))
                ++inCaption;
            else if (ok.contains(x, y))
                ++inOk;
            else
                elsewhere << QPoint(x, y);
        }
    }
    // value(0) returns a default point when the list is empty, so the message can be built safely
    // even when the check passes.
    QVERIFY2(elsewhere.isEmpty(), qPrintable(QStringLiteral("%1 pixels differ outside, first at %2,%3")
                                                 .arg(elsewhere.size())
                                                 .arg(elsewhere.value(0).x())
                                                 .arg(elsewhere.value(0).y())));
    // Each language really shows its own caption and its own OK label.
    QVERIFY(inCaption > 20);
    // More than 20 differing pixels in each area shows that each language draws its own lettering
    // there, not just one stray pixel.
    QVERIFY(inOk > 20);
}

void tst_Render::hoverFaces_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QList<QPoint>>("path");
    QTest::addColumn<bool>("enterEvent");
    QTest::addColumn<QList<QPoint>>("probes");
    QTest::addColumn<QList<QColor>>("normal");
    QTest::addColumn<QList<QColor>>("hovered");

    const QPoint okPointer(kOkX + 42, kOkY + 20);
    // (10, 10) lies inside the 16 x 16 close face, on the bottom-right side of the cross.
    const QPoint closePointer(kCloseX + 10, kCloseY + 10);
    // The selector's own area right of its text field, and the text field.
    const QPoint selectorPointer(kSelX + 262, kSelY + 30);
    // textPointer lies inside the selector's text field, which covers most of its width.
    // selectorPointer lies to the right of the field, under the triangle and below it.
    const QPoint textPointer(kSelX + 100, kSelY + 20);

    // Outline, corners and shading stay; only the fill, the cross and the
    // triangle change.
    const QList<QPoint> okProbes = {{kOkX + 42, kOkY + 2}, {kOkX + 42, kOkY + 37},
                                    {kOkX + 4, kOkY + 20}, {kOkX + 42, kOkY}, {kOkX, kOkY}};
    // The colours pair with okProbes index by index. The outline and the corner that shows the
    // body are the same in both lists, so only the fill may change on hover.
    const QList<QColor> okNormalColours = {okNormal(2), okNormal(37), okNormal(20), kOkOutline,
                                           body(kOkY)};
    const QList<QColor> okHoverColours = {okHover(2), okHover(37), okHover(20), kOkOutline,
                                          body(kOkY)};

    const QList<QPoint> closeProbes = {{kCloseX + 4, kCloseY + 4}, {kCloseX + 11, kCloseY + 4},
                                       {kCloseX + 8, kCloseY + 4}, {kCloseX, kCloseY},
                                       {kCloseX + 17, kCloseY + 3}};
    // The two cross points change colour on hover. The shade between the arms, the face corner and
    // the strip beyond the face stay the same.
    const QList<QColor> closeNormalColours = {kCrossNormal, kCrossNormal, closeShade(4),
                                              closeShade(0), strip(kCloseY + 3)};
    const QList<QColor> closeHoverColours = {kCrossHover, kCrossHover, closeShade(4),
                                             closeShade(0), strip(kCloseY + 3)};

    const QList<QPoint> selectorProbes = {{kSelX + 255 + 4, kSelY + 18 + 1},
                                          {kSelX + 258, kSelY + 22},
                                          {kSelX + 256, kSelY + 22},
                                          {kSelX + 8, kSelY + 5},
                                          {kSelX, kSelY}};
    // Only the two triangle points change on hover. The field beside the tip, the field at the
    // left and the border keep their colours.
    const QList<QColor> selectorNormalColours = {kArrowNormal, kArrowNormal, kSelField, kSelField,
                                                 kSelBorder};
    const QList<QColor> selectorHoverColours = {kArrowHover, kArrowHover, kSelField, kSelField,
                                                kSelBorder};

    const struct
    {
        const char *name;
        int code;
    } languages[] = {{"chinese", 2}, {"english", 1}};
    // Five rows per language. Rows with enterEvent true send QEvent::Enter and Leave straight to
    // the selector; the others move the pointer along the given path.
    for (const auto &language : languages) {
        const int code = language.code;
        QTest::addRow("%s: ok", language.name)
            << code << QList<QPoint>{okPointer} << false << okProbes << okNormalColours
            << okHoverColours;
        QTest::addRow("%s: close", language.name)
            << code << QList<QPoint>{closePointer} << false << closeProbes << closeNormalColours
            << closeHoverColours;
        QTest::addRow("%s: selector by enter event", language.name)
            << code << QList<QPoint>{} << true << selectorProbes << selectorNormalColours
            << selectorHoverColours;
        QTest::addRow("%s: selector by pointer", language.name)
            << code << QList<QPoint>{selectorPointer} << false << selectorProbes
            << selectorNormalColours << selectorHoverColours;
        // Moving on into the selector's own text field is no leave.
        QTest::addRow("%s: pointer on to the selector's text", language.name)
            << code << QList<QPoint>{selectorPointer, textPointer} << false << selectorProbes
            << selectorNormalColours << selectorHoverColours;
    }
}

void tst_Render::hoverFaces()
{
    QFETCH(int, code);
    QFETCH(QList<QPoint>, path);
    QFETCH(bool, enterEvent);
    QFETCH(QList<QPoint>, probes);
    QFETCH(QList<QColor>, normal);
    QFETCH(QList<QColor>, hovered);
    // The three lists are compared index by index, so a length mismatch in the data table would
    // pair the wrong point with the wrong colour.
    QCOMPARE(normal.size(), probes.size());
    QCOMPARE(hovered.size(), probes.size());

    const auto window = showWindow(code);
    QVERIFY(window);
    auto *selector = window->findChild<ComBoxBtn *>(QStringLiteral("comboBox_model"));
    QVERIFY(selector);

    // Every call grabs the window again, so QTRY_COMPARE sees each repaint as it polls.
    const auto sample = [&]() {
        const QImage image = grabWindow(*window);
        QStringList colours;
        for (const QPoint &point : probes)
            colours << describe(QColor(image.pixel(point)));
        return colours;
    };
    // Colours are compared as lists of names so a failure prints readable "#rrggbb" strings for
    // every probe.
    const auto names = [](const QList<QColor> &colours) {
        QStringList list;
        for (const QColor &colour : colours)
            list << describe(colour);
        return list;
    };
    // Before any pointer movement or event, every probe must show the normal face.
    QCOMPARE(sample(), names(normal));

    if (enterEvent) {
        QEvent enter(QEvent::Enter);
        // The event goes straight to the selector, bypassing the pointer, to check the selector's
        // own enter handling.
        QApplication::sendEvent(selector, &enter);
    } else {
        movePointer(*window, path);
    }
    // QTRY is needed because the hover repaint happens later, in the event loop, not during the
    // move or the sent event.
    QTRY_COMPARE(sample(), names(hovered));

    // Leaving brings the normal face back.
    if (enterEvent) {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(selector, &leave);
    } else {
        // movePointer visits kNeutral, then kNeutralLeft, then kNeutral again, so the pointer
        // really leaves the widget and ends on the bare background.
        movePointer(*window, {kNeutral});
    }
    QTRY_COMPARE(sample(), names(normal));
}

void tst_Render::openListLook()
{
    const auto window = showWindow(2);
    QVERIFY(window);
    auto *selector = window->findChild<ComBoxBtn *>(QStringLiteral("comboBox_model"));
    QVERIFY(selector);
    QAbstractItemView *view = selector->view();
    selector->showPopup();
    // The list opens in a separate top-level window. Its visibility, not the view's, shows whether
    // the popup is up.
    QTRY_VERIFY(view->window()->isVisible());

    const QImage list = view->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect first = view->visualRect(view->model()->index(0, 0));
    const QRect second = view->visualRect(view->model()->index(1, 0));
    QCOMPARE(first.height(), 40);
    QCOMPARE(second.height(), 40);
    // visualRect is given in viewport coordinates while the image covers the whole popup window;
    // this offset converts the first into the second.
    const QPoint offset = view->viewport()->mapTo(view->window(), QPoint(0, 0));

    // The popup's frame, the current row and another row, each sampled at
    // its left end, clear of the centred text.
    QCOMPARE(describe(QColor(list.pixel(0, 0))), describe(kSelBorder));
    // Sampled 3 pixels from the left and 20 down, at the vertical middle of a 40-pixel row and
    // clear of the centred text. The current row has its own fill colour.
    QCOMPARE(describe(QColor(list.pixel(first.topLeft() + offset + QPoint(3, 20)))),
             QStringLiteral("#1a5fc7"));
    // A row that is not current shows the same fill as the selector's field.
    QCOMPARE(describe(QColor(list.pixel(second.topLeft() + offset + QPoint(3, 20)))),
             describe(kSelField));

    // Row text: white on the current row, #fefefe on the others, centred.
    const auto textBox = [&](const QRect &row, QRgb ink) {
        // Bounding box of the pixels in the row that exactly match the ink colour. It is built in
        // popup coordinates and returned in viewport coordinates so it can be compared with the
        // row rectangle.
        QRect box;
        const QRect r = row.translated(offset);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (list.pixel(x, y) == ink)
                    box |= QRect(x, y, 1, 1);
        return box.translated(-offset);
    };
    const QRect firstText = textBox(first, qRgb(0xff, 0xff, 0xff));
    const QRect secondText = textBox(second, qRgb(0xfe, 0xfe, 0xfe));
    QVERIFY(firstText.isValid());
    QVERIFY(secondText.isValid());
    // The text's centre must lie within 4 pixels of its row's centre, horizontally and vertically.
    for (const auto &pair : {qMakePair(first, firstText), qMakePair(second, secondText)}) {
        QVERIFY2(qAbs(pair.second.center().x() - pair.first.center().x()) <= 4,
                 qPrintable(QStringLiteral("text centre %1, row centre %2")
                                .arg(pair.second.center().x())
                                .arg(pair.first.center().x())));
        QVERIFY(qAbs(pair.second.center().y() - pair.first.center().y()) <= 4);
    }

    // The popup is closed and confirmed hidden before the window is destroyed at the end of the
    // test.
    selector->hidePopup();
    QTRY_VERIFY(!view->window()->isVisible());
}

QTEST_MAIN(tst_Render)
#include "tst_render.moc"
