// Tells whether the running launcher's window, on the X server this program
// connects to, shows what it must in one language while its waiting label is
// up: the language's artwork and the label's text in that language.
//
// usage: look_check <window id> <chinese|english>
//
// Started before OK is pressed. It first builds its reference windows, each
// the way the program's entry builds its window for a language (the language
// code set and, for English, the translation installed before the window
// exists), and then writes the line "ready" to its standard output. From then
// on it grabs the window from the screen over and over until a grab shows
// something in the waiting label's place other than the bare window of either
// language: that one grab, taken at once, is what is judged, pixel for pixel.
// The label goes away with the waiting time, so nothing slow may come between
// its appearance and the grab; the comparison, however slow, comes after.
//
// The references are rendered here with the same fonts and settings as the
// launcher, as long as this program runs with the launcher's environment
// (locale, platform xcb), so the right language matches exactly and no
// tolerance is needed. Nothing may cover the window. The pointer rests on
// OK after the click, so OK may show its hover face, until a modal box takes
// the hover away: either face of the expected language is right.
//
// Exit status: 0 it matches, 1 it does not match (each part of the window
// named with what it shows instead), 2 wrong use, or the windows built here
// cannot tell the languages apart.

#include "LanguageCode.h"
#include "MainWindow.h"
#include "SetLanguage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <vector>

namespace {

// Only bounds a hang: the label shows within moments of the click.
constexpr int kLabelDeadlineMs = 20000;
constexpr int kPollMs = 5;

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

struct Rendering
{
    QString name;
    QImage image;
};

struct Part
{
    QString name;
    QRect rect; // in window coordinates; empty for "everything else"
    // Renderings this part may show: the right ones first, `right` of them.
    std::vector<Rendering> candidates;
    size_t right = 1;
};

QImage toRgb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

// The window as the entry builds it for the given language code: with the
// waiting label hidden (as at start), and with it shown, OK in its normal and
// in its hover face.
struct LanguageWindow
{
    QImage bare;
    QImage waiting;
    QImage waitingHover;
    QRect label;
    QRect ok;
};

LanguageWindow buildWindow(int code)
{
    g_languageCode = code;
    // English installs the translation; Chinese, the source language,
    // takes it away again.
    SetLanguage::instance()->setLanguage(code);

    MainWindow window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    auto *label = window.findChild<QLabel *>(QStringLiteral("label_waiting"));
    auto *ok = window.findChild<QPushButton *>(QStringLiteral("QBtn_ok"));
    if (!label || !ok)
        return {};

    LanguageWindow result;
    result.bare = toRgb(window.grab().toImage());
    label->show();
    result.waiting = toRgb(window.grab().toImage());
    // The pointer over OK, as Qt's own mouse handling leaves it: the button
    // under the mouse, and a move inside it, from which the button tells
    // whether the pointer is on it.
    ok->setAttribute(Qt::WA_UnderMouse, true);
    const QPoint centre = ok->rect().center();
    QMouseEvent move(QEvent::MouseMove, centre, ok->mapToGlobal(centre), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ok, &move);
    result.waitingHover = toRgb(window.grab().toImage());
    result.label = QRect(label->mapTo(&window, QPoint(0, 0)), label->size());
    result.ok = QRect(ok->mapTo(&window, QPoint(0, 0)), ok->size());
    return result;
}

bool inPart(const std::vector<Part> &parts, size_t index, const QPoint &point)
{
    // A pixel belongs to the first part whose rectangle holds it; the last
    // part takes the rest.
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].rect.isEmpty() || parts[i].rect.contains(point))
            return i == index;
    }
    return false;
}

struct Difference
{
    int count = 0;
    QPoint first;
};

Difference compare(const QImage &a, const QImage &b, const std::vector<Part> &parts, size_t index)
{
    Difference difference;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) == b.pixel(x, y) || !inPart(parts, index, QPoint(x, y)))
                continue;
            if (difference.count++ == 0)
                difference.first = QPoint(x, y);
        }
    }
    return difference;
}

// What a part of the screen image shows: the name of the first candidate it
// equals, or a description of how far it is from each.
QString verdict(const QImage &screen, const std::vector<Part> &parts, size_t index, bool *matched)
{
    QStringList distances;
    const std::vector<Rendering> &candidates = parts[index].candidates;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const Difference difference = compare(screen, candidates[i].image, parts, index);
        if (difference.count == 0) {
            *matched = i < parts[index].right;
            return QStringLiteral("shows %1").arg(candidates[i].name);
        }
        distances << QStringLiteral("%1 pixels differ from %2, the first at %3,%4")
                         .arg(difference.count)
                         .arg(candidates[i].name)
                         .arg(difference.first.x())
                         .arg(difference.first.y());
    }
    *matched = false;
    return QStringLiteral("shows none of them: ") + distances.join(QStringLiteral("; "));
}

} // namespace

int main(int argc, char *argv[])
{
    // As the launcher's entry does: the window's size in pixels depends on it.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication application(argc, argv);

    const QStringList arguments = QCoreApplication::arguments();
    bool numeric = false;
    const WId window = arguments.value(1).toULongLong(&numeric, 0);
    const QString language = arguments.value(2);
    if (arguments.size() != 3 || !numeric
        || (language != QLatin1String("chinese") && language != QLatin1String("english"))) {
        err() << "usage: look_check <window id> <chinese|english>\n";
        return 2;
    }
    const bool chinese = language == QLatin1String("chinese");

    const LanguageWindow chineseWindow = buildWindow(2);
    const LanguageWindow englishWindow = buildWindow(1);
    const LanguageWindow &expected = chinese ? chineseWindow : englishWindow;
    const LanguageWindow &other = chinese ? englishWindow : chineseWindow;
    if (expected.waiting.isNull() || other.waiting.isNull()) {
        err() << "cannot build the launcher's window here\n";
        return 2;
    }
    const QString expectedName = chinese ? QStringLiteral("the Chinese rendering")
                                         : QStringLiteral("the English rendering");
    const QString otherName = chinese ? QStringLiteral("the English rendering")
                                      : QStringLiteral("the Chinese rendering");
    const QString hover = QStringLiteral(" with OK's hover face");

    const std::vector<Part> parts = {
        {QStringLiteral("OK button"), expected.ok,
         {{expectedName, expected.waiting},
          {expectedName + hover, expected.waitingHover},
          {otherName, other.waiting},
          {otherName + hover, other.waitingHover}},
         2},
        {QStringLiteral("waiting label"), expected.label,
         {{expectedName, expected.waiting},
          {otherName, other.waiting},
          {QStringLiteral("no waiting label"), expected.bare}}},
        {QStringLiteral("rest of the window"), QRect(),
         {{expectedName, expected.waiting}, {otherName, other.waiting}}},
    };
    const size_t labelPart = 1;

    // OK's hover face must really be drawn here: without it, a window
    // rightly showing it could not be matched.
    if (compare(expected.waiting, expected.waitingHover, parts, 0).count == 0) {
        err() << "OK looks the same with and without the pointer on it here\n";
        return 2;
    }
    // Each part must look different in the other language and, for the
    // label, without it; otherwise a match here would prove nothing.
    for (size_t i = 0; i < parts.size(); ++i) {
        for (size_t r = 0; r < parts[i].right; ++r) {
            const Rendering &right = parts[i].candidates[r];
            for (size_t j = parts[i].right; j < parts[i].candidates.size(); ++j) {
                if (compare(right.image, parts[i].candidates[j].image, parts, i).count == 0) {
                    err() << parts[i].name << " looks the same in " << right.name << " and "
                          << parts[i].candidates[j].name << ": nothing to tell apart\n";
                    return 2;
                }
            }
        }
    }

    // The label has appeared once its place shows neither language's bare
    // window, whichever of them the launcher wrongly shows.
    const auto labelShown = [&](const QImage &image) {
        return compare(image, chineseWindow.bare, parts, labelPart).count != 0
               && compare(image, englishWindow.bare, parts, labelPart).count != 0;
    };

    std::fputs("ready\n", stdout);
    std::fflush(stdout);

    QScreen *screen = QGuiApplication::primaryScreen();
    QElapsedTimer clock;
    clock.start();
    QImage shown;
    for (;;) {
        shown = toRgb(screen->grabWindow(window).toImage());
        if (shown.size() != expected.waiting.size() && !shown.isNull())
            break;
        if (!shown.isNull() && labelShown(shown))
            break;
        if (clock.elapsed() >= kLabelDeadlineMs)
            break;
        QThread::msleep(kPollMs);
    }

    if (shown.size() != expected.waiting.size()) {
        err() << "the window " << arguments.value(1) << " grabs as " << shown.width() << "x"
              << shown.height() << ", not " << expected.waiting.width() << "x"
              << expected.waiting.height() << "\n";
        return 1;
    }
    bool allMatched = true;
    QStringList lines;
    for (size_t i = 0; i < parts.size(); ++i) {
        bool matched = false;
        const QString what = verdict(shown, parts, i, &matched);
        allMatched = allMatched && matched;
        lines << (matched ? QStringLiteral("  ok    ") : QStringLiteral("  WRONG ")) + parts[i].name
                     + QStringLiteral(": ") + what;
    }
    if (allMatched) {
        std::fputs(qPrintable(lines.join(QLatin1Char('\n')) + QLatin1Char('\n')), stdout);
        return 0;
    }
    err() << "the window does not show " << expectedName << " with the waiting label:\n"
          << lines.join(QLatin1Char('\n')) << "\n";
    return 1;
}
