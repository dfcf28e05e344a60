// Tells whether the running launcher's window, on the X server this program
// connects to, shows what it must in one language while its waiting label is
// up: the language's artwork and the label's text in that language.
//
// usage: look_check <window id> <chinese|english>
//
// The window is grabbed from the screen and compared pixel for pixel with
// windows built here, each the way the program's entry builds its window for
// a language (the language code set and, for English, the translation
// installed before the window exists), its waiting label shown. Both are
// rendered here with the same fonts and settings as the launcher, as long as
// this program runs with the launcher's environment (locale, platform xcb),
// so the right language matches exactly, and no tolerance is needed.
//
// Nothing may cover the window, and the pointer's hover face must not be
// showing (a modal box over the launcher takes the hover away).
//
// Exit status: 0 it matches, 1 it does not match within two seconds (each
// part of the window named with what it shows instead), 2 wrong use, or the
// windows built here cannot tell the languages apart.

#include "LanguageCode.h"
#include "MainWindow.h"
#include "SetLanguage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <vector>

namespace {

// The window is repainted soon after whatever covered it moves away; it is
// grabbed again until then.
constexpr int kDeadlineMs = 2000;
constexpr int kPollMs = 50;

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
    // Renderings this part may show, the expected one first.
    std::vector<Rendering> candidates;
};

QImage toRgb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

// The window as the entry builds it for the given language code, once with
// the waiting label hidden (as at start) and once with it shown.
struct LanguageWindow
{
    QImage bare;
    QImage waiting;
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
    for (const Rendering &candidate : parts[index].candidates) {
        const Difference difference = compare(screen, candidate.image, parts, index);
        if (difference.count == 0) {
            *matched = &candidate == &parts[index].candidates.front();
            return QStringLiteral("shows %1").arg(candidate.name);
        }
        distances << QStringLiteral("%1 pixels differ from %2, the first at %3,%4")
                         .arg(difference.count)
                         .arg(candidate.name)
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

    const std::vector<Part> parts = {
        {QStringLiteral("OK button"), expected.ok,
         {{expectedName, expected.waiting}, {otherName, other.waiting}}},
        {QStringLiteral("waiting label"), expected.label,
         {{expectedName, expected.waiting},
          {otherName, other.waiting},
          {QStringLiteral("no waiting label"), expected.bare}}},
        {QStringLiteral("rest of the window"), QRect(),
         {{expectedName, expected.waiting}, {otherName, other.waiting}}},
    };

    // Each part must look different in the other language and, for the
    // label, without it; otherwise a match here would prove nothing.
    for (size_t i = 0; i < parts.size(); ++i) {
        const Rendering &right = parts[i].candidates.front();
        for (size_t j = 1; j < parts[i].candidates.size(); ++j) {
            if (compare(right.image, parts[i].candidates[j].image, parts, i).count == 0) {
                err() << parts[i].name << " looks the same in " << right.name << " and "
                      << parts[i].candidates[j].name << ": nothing to tell apart\n";
                return 2;
            }
        }
    }

    QScreen *screen = QGuiApplication::primaryScreen();
    QElapsedTimer clock;
    clock.start();
    QImage shown;
    for (;;) {
        shown = toRgb(screen->grabWindow(window).toImage());
        if (shown == expected.waiting)
            return 0;
        if (clock.elapsed() >= kDeadlineMs)
            break;
        QThread::msleep(kPollMs);
    }

    if (shown.size() != expected.waiting.size()) {
        err() << "the window " << arguments.value(1) << " grabs as " << shown.width() << "x"
              << shown.height() << ", not " << expected.waiting.width() << "x"
              << expected.waiting.height() << "\n";
        return 1;
    }
    err() << "the window does not show " << expectedName << " with the waiting label:\n";
    for (size_t i = 0; i < parts.size(); ++i) {
        bool matched = false;
        const QString what = verdict(shown, parts, i, &matched);
        err() << (matched ? "  ok    " : "  WRONG ") << parts[i].name << ": " << what << "\n";
    }
    return 1;
}
