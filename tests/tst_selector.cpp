/*
 * Exercises the model selector on its own: ComBoxBtn, its PopupLineEdit text field and
 * ComboBoxDelegate. initTestCase writes single-colour face images into a temporary directory. The
 * tests hand these faces to setPixmaps, then read the grabbed widget's pixels to tell which face
 * is painted, at what size, and whether the text field hides it. Other tests drive the line edit
 * with synthetic mouse and key events to see when it emits clicked and that read-only text
 * survives editing keys. Still others paint the delegate into a plain image to find where its text
 * lands.
 */
#include "ComBoxBtn.h"
#include "ComboBoxDelegate.h"
#include "PopupLineEdit.h"
#include "TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Face colours that neither the toolkit's painting nor the bundle's artwork use.
const QColor kNormalColour(0x20, 0xe0, 0x40);
// Two colours that cannot appear in the toolkit's painting, so a matching pixel can only come from
// the fixture face of that colour.
const QColor kFocusColour(0xe0, 0x20, 0xc0);

// The exact sheet that setPixmaps is expected to install. nullNormalFacePaintsNothing also uses it
// to build a plain selector that looks the same but has no faces.
const QString kSelectorSheet =
    QStringLiteral("QComboBox{background:transparent;padding:0px;font-size:22px;color:#fff;}");

// Counts the calls of the virtual showPopup and still opens the list.
class CountingSelector : public ComBoxBtn
{
public:
    using ComBoxBtn::ComBoxBtn;

    // Counts every call, including those made through the base class's virtual dispatch, as when
    // popupTop calls it.
    void showPopup() override
    {
        ++showPopupCalls;
        // Forwards to the real showPopup so the list still opens and the tests can watch its
        // window.
        ComBoxBtn::showPopup();
    }

    int showPopupCalls = 0;
};

// Counts the mouse releases that reach a widget, to compare them with the
// clicks it reports.
class ReleaseCounter : public QObject
{
public:
    // Returning false lets every event go on to the line edit, so counting changes nothing the
    // widget does.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease)
            ++releases;
        return false;
    }

    int releases = 0;
};

// Writes a solid image of the given size and colour; the file suffix picks the format. Returns the
// path on success and an empty string when the save fails, which the callers check.
QString writeFace(const QTemporaryDir &dir, const QString &name, QSize size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    return image.save(path) ? path : QString();
}

bool sameColour(const QImage &image, int x, int y, const QColor &colour)
{
    // Going through QColor compares red, green and blue; the RGB32 pixel is always opaque, like
    // the QColor constants.
    return QColor(image.pixel(x, y)) == colour;
}

int countColour(const QImage &image, const QColor &colour)
{
    // Counts exact matches over the whole image; each comparison adds 1 when true and 0 when
    // false.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += QColor(image.pixel(x, y)) == colour;
    return n;
}

// Sends the event straight to the widget, without moving the pointer, so only the widget's own
// enter and leave handling is tested.
void hover(QWidget *widget, bool enter)
{
    QEvent event(enter ? QEvent::Enter : QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

QImage render(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Bounding box of the pixels that differ from the background colour.
QRect inkBox(const QImage &image, QRgb background)
{
    // Grows the box one pixel at a time. If every pixel equals the background the box stays a null
    // QRect, which the callers detect with isValid.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class tst_Selector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void releaseOnTextOpensList_data();
    void releaseOnTextOpensList();
    void popupTopUsesVirtualShowPopup();

    void setPixmapsFixesSizeAndSheet_data();
    void setPixmapsFixesSizeAndSheet();

    void hoverFace_data();
    void hoverFace();
    void focusFaceAtItsOwnSize();
    void nullNormalFacePaintsNothing();
    void nullFocusFacePaintsNothingWhenHovered();
    void faceShowsThroughText();

    void construction();
    void cursors();

    void lineEditClicks_data();
    void lineEditClicks();
    void doubleClickSelectsNothing_data();
    void doubleClickSelectsNothing();
    void readOnlyIgnoresKeys_data();
    void readOnlyIgnoresKeys();

    void delegateCentresText_data();
    void delegateCentresText();
    void delegateKeepsSizeHint();

private:
    QTemporaryDir m_dir;
    // The size comments give the image sizes initTestCase writes: the normal face and two focus
    // faces, one smaller and one larger than it.
    QString m_normal;      // 60 x 30
    QString m_focusSmall;  // 20 x 10
    QString m_focusLarge;  // 90 x 45
    // A path inside the temporary directory that is never written, used to pass a face that cannot
    // be loaded.
    QString m_missing;
};

void tst_Selector::initTestCase()
{
    QVERIFY2(m_dir.isValid(), qUtf8Printable(temporaryDirFailure(m_dir)));
    m_normal = writeFace(m_dir, QStringLiteral("normal.png"), QSize(60, 30), kNormalColour);
    m_focusSmall = writeFace(m_dir, QStringLiteral("focus-small.bmp"), QSize(20, 10), kFocusColour);
    m_focusLarge = writeFace(m_dir, QStringLiteral("focus-large.png"), QSize(90, 45), kFocusColour);
    // Only the path is built; no file is created, so loading it must fail.
    m_missing = m_dir.filePath(QStringLiteral("no-such-face"));
    QVERIFY(!m_normal.isEmpty());
    QVERIFY(!m_focusSmall.isEmpty());
    QVERIFY(!m_focusLarge.isEmpty());
}

void tst_Selector::releaseOnTextOpensList_data()
{
    // The list opens only when there are at least two entries, and any mouse button opens it.
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("buttonValue");
    QTest::addColumn<bool>("opens");

    QTest::newRow("no entry") << 0 << int(Qt::LeftButton) << false;
    QTest::newRow("one entry") << 1 << int(Qt::LeftButton) << false;
    QTest::newRow("two entries") << 2 << int(Qt::LeftButton) << true;
    QTest::newRow("three entries") << 3 << int(Qt::LeftButton) << true;
    QTest::newRow("three entries, right button") << 3 << int(Qt::RightButton) << true;
    QTest::newRow("three entries, middle button") << 3 << int(Qt::MiddleButton) << true;
}

void tst_Selector::releaseOnTextOpensList()
{
    QFETCH(int, entries);
    QFETCH(int, buttonValue);
    // The button goes through the data table as an int and is cast back here.
    const auto button = Qt::MouseButton(buttonValue);
    QFETCH(bool, opens);

    CountingSelector selector;
    selector.setPixmaps(m_normal, m_focusSmall);
    const QStringList models = {QStringLiteral("ZQM-T4K"), QStringLiteral("VKT-C6K"),
                                QStringLiteral("VKT-C12K")};
    // The first entries names are added; with 0, the list is empty and the selector has no items.
    selector.addItems(models.mid(0, entries));
    selector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&selector));

    // The cast checks that the selector's text field is a PopupLineEdit, so its clicked signal can
    // be spied on.
    auto *lineEdit = qobject_cast<PopupLineEdit *>(selector.lineEdit());
    QVERIFY(lineEdit);
    QSignalSpy clicked(lineEdit, &PopupLineEdit::clicked);
    QWidget *popup = selector.view()->window();
    QVERIFY(!popup->isVisible());

    // A release alone, with no press before it, is enough to emit clicked.
    QTest::mouseRelease(lineEdit, button);
    QCOMPARE(clicked.count(), 1);
    // The click reaches popupTop directly, so the answer is already there.
    QCOMPARE(selector.showPopupCalls, opens ? 1 : 0);
    if (opens) {
        // The popup appears later, in the event loop, so its visibility is polled. It is then
        // closed so the selector is not destroyed with its list open.
        QTRY_VERIFY(popup->isVisible());
        selector.hidePopup();
        QTRY_VERIFY(!popup->isVisible());
    } else {
        QVERIFY(!popup->isVisible());
    }
}

void tst_Selector::popupTopUsesVirtualShowPopup()
{
    CountingSelector selector;
    selector.addItems({QStringLiteral("a"), QStringLiteral("b")});
    selector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&selector));

    // Called as a slot by name, as the line edit's connection calls it.
    QVERIFY(QMetaObject::invokeMethod(&selector, "popupTop"));
    // A call by name through the meta-object still ends in the overriding showPopup.
    QCOMPARE(selector.showPopupCalls, 1);
    QTRY_VERIFY(selector.view()->window()->isVisible());
    selector.hidePopup();
    QTRY_VERIFY(!selector.view()->window()->isVisible());

    // After the removal one item is left, so popupTop must not open the list.
    selector.removeItem(1);
    // This time it is called directly as a function, not by name, and the same count rule holds.
    selector.popupTop();
    QCOMPARE(selector.showPopupCalls, 1);
    QVERIFY(!selector.view()->window()->isVisible());
}

void tst_Selector::setPixmapsFixesSizeAndSheet_data()
{
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QSize>("size");

    // The fixed size comes from the normal face alone. Resource faces may be named without a
    // suffix, and a normal face that fails to load gives 0 x 0.
    QTest::newRow("bundle faces, no suffix")
        << QStringLiteral(":/Images/combtn_normal") << QStringLiteral(":/Images/combtn__focus")
        << QSize(276, 40);
    QTest::newRow("small fixture") << QStringLiteral("normal.png")
                                   << QStringLiteral("focus-large.png") << QSize(60, 30);
    QTest::newRow("focus face does not count") << QStringLiteral("focus-large.png")
                                               << QStringLiteral("normal.png") << QSize(90, 45);
    QTest::newRow("missing normal face") << QStringLiteral("no-such-face")
                                         << QStringLiteral("normal.png") << QSize(0, 0);
}

void tst_Selector::setPixmapsFixesSizeAndSheet()
{
    QFETCH(QString, normal);
    QFETCH(QString, focus);
    QFETCH(QSize, size);

    // Names starting with ':' are Qt resource paths and pass through unchanged; any other name is
    // joined to the temporary directory.
    const auto resolve = [this](const QString &name) {
        return name.startsWith(QLatin1Char(':')) ? name : m_dir.filePath(name);
    };

    QWidget parent;
    parent.resize(500, 300);
    ComBoxBtn selector(&parent);
    // A geometry is set first so the test can show that setPixmaps keeps the position and replaces
    // the 171 x 22 size.
    selector.setGeometry(72, 210, 171, 22);
    // The sheet starts empty, so finding kSelectorSheet afterwards shows that setPixmaps installed
    // it.
    QCOMPARE(selector.styleSheet(), QString());

    selector.setPixmaps(resolve(normal), resolve(focus));

    QCOMPARE(selector.pos(), QPoint(72, 210));
    // Size, minimum and maximum all equal the normal face's size: the selector is fixed to it.
    QCOMPARE(selector.size(), size);
    QCOMPARE(selector.minimumSize(), size);
    QCOMPARE(selector.maximumSize(), size);
    QCOMPARE(selector.styleSheet(), kSelectorSheet);

    // A second call replaces the size.
    selector.setPixmaps(m_focusSmall, m_normal);
    // The second call's normal face is the 20 x 10 one, so the size follows it while the position
    // stays.
    QCOMPARE(selector.size(), QSize(20, 10));
    QCOMPARE(selector.pos(), QPoint(72, 210));
    QCOMPARE(selector.styleSheet(), kSelectorSheet);
}

void tst_Selector::hoverFace_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("focusFace");

    // Hover is a flag, not a count: one leave ends any number of enters. An enter received while
    // disabled is ignored, and enabling the selector does not bring it back. Disabling followed by
    // a leave also ends hover.
    QTest::newRow("untouched") << QStringList{} << false;
    QTest::newRow("enter") << QStringList{"enter"} << true;
    QTest::newRow("enter, leave") << QStringList{"enter", "leave"} << false;
    QTest::newRow("leave alone") << QStringList{"leave"} << false;
    QTest::newRow("enter twice, leave once") << QStringList{"enter", "enter", "leave"} << false;
    QTest::newRow("enter while disabled") << QStringList{"disable", "enter"} << false;
    QTest::newRow("enter while disabled, then enabled")
        << QStringList{"disable", "enter", "enable"} << false;
    QTest::newRow("enter, disable, leave") << QStringList{"enter", "disable", "leave"} << false;
    QTest::newRow("enter again after enabling")
        << QStringList{"disable", "enter", "enable", "enter"} << true;
}

void tst_Selector::hoverFace()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, focusFace);

    ComBoxBtn selector;
    selector.setPixmaps(m_normal, m_focusLarge);
    selector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&selector));

    // Any step other than enter or leave sets the enabled state: "enable" turns it on and anything
    // else turns it off.
    for (const QString &step : steps) {
        if (step == QLatin1String("enter") || step == QLatin1String("leave"))
            hover(&selector, step == QLatin1String("enter"));
        else
            selector.setEnabled(step == QLatin1String("enable"));
    }

    const QImage image = render(&selector);
    // The grab is 60 x 30, the normal face's size, even though the 90 x 45 focus face is larger.
    QCOMPARE(image.size(), QSize(60, 30));
    const QColor expected = focusFace ? kFocusColour : kNormalColour;
    // Corners and a point beside the (empty) text field.
    QVERIFY(sameColour(image, 0, 0, expected));
    QVERIFY(sameColour(image, 59, 29, expected));
    // (5, 15) lies beside the empty text field, halfway down the 60 x 30 face.
    QVERIFY(sameColour(image, 5, 15, expected));
}

void tst_Selector::focusFaceAtItsOwnSize()
{
    ComBoxBtn selector;
    selector.setPixmaps(m_normal, m_focusSmall);
    selector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&selector));
    // Hovering switches to the 20 x 10 focus face, which is smaller than the 60 x 30 selector.
    hover(&selector, true);

    const QImage image = render(&selector);
    QCOMPARE(image.size(), QSize(60, 30));
    // The 20 x 10 face covers exactly its own rectangle at the top left...
    QVERIFY(sameColour(image, 0, 0, kFocusColour));
    QVERIFY(sameColour(image, 19, 9, kFocusColour));
    // Exactly 200 focus-coloured pixels: the face is drawn once, unscaled, at the top left.
    QCOMPARE(countColour(image, kFocusColour), 20 * 10);
    // ...is not stretched over the selector, and the normal face is gone.
    QVERIFY(!sameColour(image, 20, 5, kFocusColour));
    QVERIFY(!sameColour(image, 5, 10, kFocusColour));
    QVERIFY(!sameColour(image, 40, 20, kFocusColour));
    // No pixel of the normal face is left, so the hovered selector paints only the focus face over
    // whatever lies beneath it.
    QCOMPARE(countColour(image, kNormalColour), 0);
}

void tst_Selector::nullNormalFacePaintsNothing()
{
    // A plain selector of the same size, never given faces, is the base.
    ComBoxBtn plain;
    // The plain selector gets the same sheet and size as setPixmaps would give, but no faces, so
    // its grab is what "no face" looks like.
    plain.setStyleSheet(kSelectorSheet);
    plain.setFixedSize(60, 30);
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));

    ComBoxBtn selector;
    selector.setPixmaps(m_missing, m_focusLarge);
    // Because the normal face cannot load, setPixmaps fixes the size at 0 x 0.
    QCOMPARE(selector.size(), QSize(0, 0));
    QCOMPARE(selector.maximumSize(), QSize(0, 0));
    // Given room again, it must still paint only the base, hovered or not.
    selector.setFixedSize(60, 30);
    selector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&selector));

    const QImage base = render(&plain);
    QCOMPARE(render(&selector), base);
    hover(&selector, true);
    const QImage hovered = render(&selector);
    QCOMPARE(countColour(hovered, kFocusColour), 0);
    // Even though the focus image exists and is hovered over, the selector must look like the
    // plain base: with no normal face, no face is painted at all.
    QCOMPARE(hovered, base);
}

void tst_Selector::nullFocusFacePaintsNothingWhenHovered()
{
    ComBoxBtn selector;
    selector.setPixmaps(m_normal, m_missing);
    // A missing focus face does not affect the size, which still comes from the 60 x 30 normal
    // face.
    QCOMPARE(selector.size(), QSize(60, 30));
    selector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&selector));
    QVERIFY(sameColour(render(&selector), 5, 15, kNormalColour));

    hover(&selector, true);
    const QImage hovered = render(&selector);
    QCOMPARE(countColour(hovered, kNormalColour), 0);
    // While hovered, neither face is painted: the normal face is not kept as a fallback.
    QCOMPARE(countColour(hovered, kFocusColour), 0);

    hover(&selector, false);
    // Leaving brings the normal face back.
    QVERIFY(sameColour(render(&selector), 5, 15, kNormalColour));
}

void tst_Selector::faceShowsThroughText()
{
    // The text field sits on top of the face; it must not hide it.
    const QString wide = writeFace(m_dir, QStringLiteral("wide.png"), QSize(240, 40), kFocusColour);
    QVERIFY(!wide.isEmpty());
    ComBoxBtn selector;
    selector.addItems({QStringLiteral("ZQM-T4K"), QStringLiteral("VKT-C6K")});
    selector.setPixmaps(wide, m_normal);
    selector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&selector));

    const QImage image = render(&selector);
    QCOMPARE(image.size(), QSize(240, 40));
    const QRect field = selector.lineEdit()->geometry();
    // The field must be wider than 150 pixels so that points 2 pixels inside each end lie clear of
    // the centred text.
    QVERIFY2(field.width() > 150, qPrintable(QString::number(field.width())));
    // Both ends of the field, clear of the centred text, show the face.
    QVERIFY(sameColour(image, field.left() + 2, field.center().y(), kFocusColour));
    QVERIFY(sameColour(image, field.right() - 2, field.center().y(), kFocusColour));
    QVERIFY(sameColour(image, field.center().x(), field.top() + 1, kFocusColour));
    // The text is drawn in white over the face, in the middle of the field.
    const QRect text = inkBox(image.copy(field), QColor(kFocusColour).rgb());
    QVERIFY(text.isValid());
    QVERIFY(countColour(image.copy(field), Qt::white) > 0);
    QVERIFY2(qAbs(text.center().x() - field.width() / 2) <= 3,
             qPrintable(QString::number(text.center().x())));
}

void tst_Selector::construction()
{
    ComBoxBtn selector;
    // The selector is editable, so it has a line edit, but construction makes that line edit
    // read-only and centres its text.
    QVERIFY(selector.isEditable());
    QCOMPARE(selector.maxVisibleItems(), 20);
    QCOMPARE(selector.styleSheet(), QString());

    auto *lineEdit = qobject_cast<PopupLineEdit *>(selector.lineEdit());
    QVERIFY(lineEdit);
    QCOMPARE(lineEdit->parentWidget(), &selector);
    QVERIFY(lineEdit->isReadOnly());
    QCOMPARE(lineEdit->alignment(), Qt::AlignCenter);

    QAbstractItemDelegate *delegate = selector.itemDelegate();
    // The delegate is a ComboBoxDelegate owned by the selector, and it is the same object the list
    // view paints with.
    QVERIFY(dynamic_cast<ComboBoxDelegate *>(delegate));
    QCOMPARE(delegate->parent(), &selector);
    QCOMPARE(selector.view()->itemDelegate(), delegate);

    const QMetaObject *meta = selector.metaObject();
    QCOMPARE(meta->className(), "ComBoxBtn");
    // Methods added by ComBoxBtn itself are counted past the base classes' offset: exactly one,
    // popupTop.
    QCOMPARE(meta->methodCount() - meta->methodOffset(), 1);
    QCOMPARE(meta->method(meta->methodOffset()).methodSignature(), QByteArray("popupTop()"));
}

void tst_Selector::cursors()
{
    ComBoxBtn selector;
    // The selector shows a pointing hand. Its line edit has a cursor set explicitly
    // (WA_SetCursor), and that cursor is an arrow.
    QCOMPARE(selector.cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(selector.lineEdit()->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(selector.lineEdit()->cursor().shape(), Qt::ArrowCursor);

    PopupLineEdit fresh;
    QVERIFY(fresh.testAttribute(Qt::WA_SetCursor));
    // A PopupLineEdit created on its own sets the pointing hand, unlike the one inside the
    // selector.
    QCOMPARE(fresh.cursor().shape(), Qt::PointingHandCursor);
}

void tst_Selector::lineEditClicks_data()
{
    // clicked follows releases with every button: a click or a bare release emits it once, a press
    // alone never does, and a drag still ends in one.
    QTest::addColumn<int>("buttonValue");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("clicks");

    const struct
    {
        Qt::MouseButton button;
        const char *name;
    } buttons[] = {{Qt::LeftButton, "left"}, {Qt::RightButton, "right"}, {Qt::MiddleButton, "middle"}};
    for (const auto &b : buttons) {
        QTest::addRow("%s click", b.name) << int(b.button) << QStringLiteral("click") << 1;
        QTest::addRow("%s release", b.name) << int(b.button) << QStringLiteral("release") << 1;
        QTest::addRow("%s press only", b.name) << int(b.button) << QStringLiteral("press") << 0;
        QTest::addRow("%s press, drag, release", b.name) << int(b.button) << QStringLiteral("drag") << 1;
    }
}

void tst_Selector::lineEditClicks()
{
    QFETCH(int, buttonValue);
    const auto button = Qt::MouseButton(buttonValue);
    QFETCH(QString, action);
    QFETCH(int, clicks);

    PopupLineEdit lineEdit;
    lineEdit.setText(QStringLiteral("VKT-C12K"));
    lineEdit.resize(200, 30);
    lineEdit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lineEdit));
    QSignalSpy clicked(&lineEdit, &PopupLineEdit::clicked);

    // Both points lie inside the 200 x 30 line edit, 140 pixels apart on the same row.
    const QPoint start(10, 15);
    const QPoint end(150, 15);
    if (action == QLatin1String("click")) {
        QTest::mouseClick(&lineEdit, button, {}, start);
    } else if (action == QLatin1String("release")) {
        QTest::mouseRelease(&lineEdit, button, {}, start);
    } else if (action == QLatin1String("press")) {
        QTest::mousePress(&lineEdit, button, {}, start);
    } else {
        QTest::mousePress(&lineEdit, button, {}, start);
        // The button is held in the buttons argument, so the line edit treats the move as a drag
        // between the press and the release.
        QMouseEvent move(QEvent::MouseMove, end, lineEdit.mapToGlobal(end), Qt::NoButton, button,
                         Qt::NoModifier);
        QApplication::sendEvent(&lineEdit, &move);
        QTest::mouseRelease(&lineEdit, button, {}, end);
    }
    // Only the mouse event matters here; the resulting text selection is checked separately below.
    QCOMPARE(clicked.count(), clicks);

    // A left drag is still QLineEdit's: it selects what it passed over.
    if (action == QLatin1String("drag") && button == Qt::LeftButton)
        QVERIFY(!lineEdit.selectedText().isEmpty());
}

void tst_Selector::doubleClickSelectsNothing_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("writable") << false;
    QTest::newRow("read-only") << true;
}

void tst_Selector::doubleClickSelectsNothing()
{
    QFETCH(bool, readOnly);

    // The same check runs on a writable and a read-only line edit.
    PopupLineEdit lineEdit;
    lineEdit.setReadOnly(readOnly);
    lineEdit.setText(QStringLiteral("alpha beta gamma"));
    lineEdit.resize(300, 30);
    lineEdit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lineEdit));

    QSignalSpy clicked(&lineEdit, &PopupLineEdit::clicked);
    ReleaseCounter counter;
    lineEdit.installEventFilter(&counter);

    // Press, release, double click, release: what a real double click delivers.
    // Inside "alpha", the first word.
    const QPoint onWord(12, 15);
    // The press, release, double click and release sequence gives exactly two releases.
    QTest::mousePress(&lineEdit, Qt::LeftButton, {}, onWord);
    QTest::mouseRelease(&lineEdit, Qt::LeftButton, {}, onWord);
    QTest::mouseDClick(&lineEdit, Qt::LeftButton, {}, onWord);
    QTest::mouseRelease(&lineEdit, Qt::LeftButton, {}, onWord);

    // A double click on a word would normally select it; here nothing is selected in either mode.
    QCOMPARE(lineEdit.selectedText(), QString());
    QVERIFY(!lineEdit.hasSelectedText());
    QCOMPARE(counter.releases, 2);
    // clicked fires once for each release that reached the widget, here 2.
    QCOMPARE(clicked.count(), counter.releases);
}

void tst_Selector::readOnlyIgnoresKeys_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QKeySequence>("shortcut");

    // A row either types text or sends a key sequence; an empty string or an empty QKeySequence
    // means that part is skipped.
    QTest::newRow("letters") << QStringLiteral("xyz") << QKeySequence();
    QTest::newRow("backspace") << QString() << QKeySequence(Qt::Key_Backspace);
    QTest::newRow("delete") << QString() << QKeySequence(Qt::Key_Delete);
    QTest::newRow("cut all") << QString() << QKeySequence(QKeySequence::Cut);
    QTest::newRow("paste") << QString() << QKeySequence(QKeySequence::Paste);
}

void tst_Selector::readOnlyIgnoresKeys()
{
    QFETCH(QString, typed);
    QFETCH(QKeySequence, shortcut);

    const QString text = QStringLiteral("VKT-C6K");
    // The clipboard is filled first, so the paste row would really change a writable field.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));

    // Focuses the line edit, moves to the end and selects the last three characters, then types
    // the row's text or sends its key sequence.
    const auto press = [&](QLineEdit *lineEdit) {
        lineEdit->setFocus();
        lineEdit->end(false);
        lineEdit->cursorBackward(true, 3); // keys act on a selection, as cut does
        if (!typed.isEmpty())
            QTest::keyClicks(lineEdit, typed);
        if (!shortcut.isEmpty())
            QTest::keySequence(lineEdit, shortcut);
    };

    // The same keys on a writable line edit do change its text, so they
    // really reach the widget.
    PopupLineEdit writable;
    writable.setText(text);
    writable.show();
    QVERIFY(QTest::qWaitForWindowExposed(&writable));
    press(&writable);
    // The writable control must change, which shows the keys really reach the widget.
    QVERIFY2(writable.text() != text, qPrintable(writable.text()));

    PopupLineEdit readOnly;
    readOnly.setReadOnly(true);
    readOnly.setText(text);
    readOnly.show();
    QVERIFY(QTest::qWaitForWindowExposed(&readOnly));
    press(&readOnly);
    // The same keys leave the read-only line edit's text untouched.
    QCOMPARE(readOnly.text(), text);

    // And so in the selector, whose text field is made read-only.
    ComBoxBtn selector;
    selector.addItems({QStringLiteral("ZQM-T4K"), text, QStringLiteral("VKT-C12K")});
    // Index 1 puts the row's text in the selector's line edit, where the keys act.
    selector.setCurrentIndex(1);
    selector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&selector));
    press(selector.lineEdit());
    QCOMPARE(selector.lineEdit()->text(), text);
    QCOMPARE(selector.currentText(), text);
    // The current text and the item count stay the same, so the keys neither edited an item nor
    // added one.
    QCOMPARE(selector.count(), 3);
}

void tst_Selector::delegateCentresText_data()
{
    // An item with no alignment of its own is centred; an item that sets its own left alignment
    // keeps it.
    QTest::addColumn<QVariant>("itemAlignment");
    QTest::addColumn<bool>("centred");

    QTest::newRow("no alignment of its own") << QVariant() << true;
    QTest::newRow("item aligned left") << QVariant(int(Qt::AlignLeft | Qt::AlignVCenter)) << false;
}

void tst_Selector::delegateCentresText()
{
    QFETCH(QVariant, itemAlignment);
    QFETCH(bool, centred);

    QStandardItemModel model;
    auto *item = new QStandardItem(QStringLiteral("VKT-C12K"));
    if (itemAlignment.isValid())
        item->setData(itemAlignment, Qt::TextAlignmentRole);
    model.appendRow(item);
    const QModelIndex index = model.index(0, 0);

    QImage image(240, 60, QImage::Format_RGB32);
    const QRgb background = qRgb(255, 255, 255);
    // White background and black text, so any pixel that is not white is ink.
    image.fill(background);

    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.state = QStyle::State_Enabled;
    // The option asks for top-left alignment, which the delegate must override for an item with no
    // alignment of its own.
    option.displayAlignment = Qt::AlignLeft | Qt::AlignTop;
    option.font = QApplication::font();
    option.font.setPixelSize(16);
    option.fontMetrics = QFontMetrics(option.font);
    option.palette.setColor(QPalette::Text, Qt::black);

    ComboBoxDelegate delegate;
    {
        // The painter is scoped so painting ends before the image is read.
        QPainter painter(&image);
        delegate.paint(&painter, option, index);
    }

    const QRect ink = inkBox(image, background);
    QVERIFY2(ink.isValid(), "nothing was painted");
    // Integer centre of the ink box, compared with the image centre at (120, 30).
    const QPoint inkCentre(ink.left() + ink.width() / 2, ink.top() + ink.height() / 2);
    // Glyph bearings and the space below the baseline keep the ink a few
    // pixels off the exact middle; left or top alignment is tens away.
    QVERIFY2(qAbs(inkCentre.y() - 30) <= 4, qPrintable(QStringLiteral("ink %1,%2 %3x%4")
                                                           .arg(ink.x()).arg(ink.y())
                                                           .arg(ink.width()).arg(ink.height())));
    if (centred)
        QVERIFY2(qAbs(inkCentre.x() - 120) <= 3, qPrintable(QString::number(inkCentre.x())));
    else
        QVERIFY2(ink.left() <= 8, qPrintable(QString::number(ink.left())));
}

void tst_Selector::delegateKeepsSizeHint()
{
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("VKT-C12K")));
    const QModelIndex index = model.index(0, 0);

    QStyleOptionViewItem option;
    option.font = QApplication::font();
    option.fontMetrics = QFontMetrics(option.font);

    ComboBoxDelegate delegate;
    // A plain QStyledItemDelegate is the reference, and the size hint must match it whatever the
    // alignment.
    const QStyledItemDelegate base;
    for (Qt::Alignment alignment : {Qt::Alignment(Qt::AlignLeft | Qt::AlignTop), Qt::Alignment(Qt::AlignCenter)}) {
        option.displayAlignment = alignment;
        QCOMPARE(delegate.sizeHint(option, index), base.sizeHint(option, index));
    }
}

QTEST_MAIN(tst_Selector)
#include "tst_selector.moc"
