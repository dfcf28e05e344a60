/*
 * Checks that MainWindow's ApplyStyleSheets writes exactly the expected style sheets for the
 * process-wide g_languageCode. It covers three routes: the constructor, a direct call, and a
 * language change made through SetLanguage. Helpers in the anonymous namespace rebuild each
 * expected sheet down to every blank, and widgetsOf finds the widgets by object name so each test
 * can compare their styleSheet() strings. In the data rows only code 2 expects Chinese artwork;
 * every other code expects English. init and cleanup reset the SetLanguage object and
 * g_languageCode to 0, so each row starts from the same state, and rulesTakeEffect shows the
 * window to confirm the toolkit really applies the parsed rules.
 */
#include "ComBoxBtn.h"
#include "LanguageCode.h"
#include "MainWindow.h"
#include "SetLanguage.h"
#include "TestSupport.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The sheets are rebuilt here from their pieces, independently of the
// window's constants, so that a lost blank, a stray separator or a changed
// picture name shows up as a difference.
namespace {

// The number of blanks between rule pieces is part of the exact text being compared, so it is
// passed in rather than normalised.
QString blanks(int count)
{
    return QString(count, QLatin1Char(' '));
}

// Only the picture name differs between the two languages, so both results have the same length,
// 56 characters, which expectedTextsHaveTheirSizes pins.
QString backgroundSheet(bool chinese)
{
    return chinese ? QStringLiteral("#MainWindow{background:url(:/Images/CH_Main) no-repeat;}")
                   : QStringLiteral("#MainWindow{background:url(:/Images/EN_Main) no-repeat;}");
}

QString okSheet(bool chinese)
{
    // Picture names are copied exactly as spelled; the English names are longer, giving 175
    // characters against 169, with 34 blanks between the normal and hover rules in both.
    if (chinese)
        return QStringLiteral("#QBtn_ok{background:url(:/Images/ok_normal.bmp) no-repeat;border:none;}")
               + blanks(34)
               + QStringLiteral("#QBtn_ok:hover{background:url(:/Images/ok_foucs.bmp) no-repeat;}");
    return QStringLiteral("#QBtn_ok{background:url(:/Images/EN_ok_Normal.bmp) no-repeat;border:none;}")
           + blanks(34)
           + QStringLiteral("#QBtn_ok:hover{background:url(:/Images/EN_ok_Focus.bmp) no-repeat;}");
}

// One picture pair serves both languages, joined by 36 blanks, 183 characters in all.
QString closeSheet()
{
    return QStringLiteral("#QBtn_Close{background:url(:/Images/close_normal.bmp) no-repeat;border:none;}")
           + blanks(36)
           + QStringLiteral("#QBtn_Close:hover{background:url(:/Images/close_focus.bmp) no-repeat;}");
}

QString commonSheet()
{
    // Two runs carry CSS comments with non-ASCII text, so the UTF-8 size (772) exceeds the
    // character count (714); rulesTakeEffect checks that these comments do not swallow the rules
    // after them.
    const QStringList runs = {
        QStringLiteral("*{font-family: 'Microsoft YaHei','Arial';}"),
        QStringLiteral("QComboBox QAbstractItemView {"),
        QString::fromUtf8("background-color: #16295e; /* 设置整个菜单区域的背景色*/"),
        QString::fromUtf8("border: 1px solid #040e27;/*整个菜单区域的边框粗细、样式、颜色*/"),
        QStringLiteral("outline: none;"),
        QStringLiteral("}"),
        QStringLiteral("QComboBox QAbstractItemView::item {"),
        QStringLiteral("height: 40px;"),
        QStringLiteral("color: #fefefe;"),
        QStringLiteral("}"),
        QStringLiteral("QComboBox QAbstractItemView::item:selected {"),
        QStringLiteral("background: #1a5fc7;"),
        QStringLiteral("color: #fff;"),
        QStringLiteral("}"),
        QStringLiteral("QLabel#label_waiting{color:#f00;font-size:12px;}"),
    };
    QString sheet;
    // Separator rule: 36 blanks after the first run, 24 after each middle run, none after the
    // last; with 15 runs that is 36 + 13 × 24 = 348 blanks.
    for (int i = 0; i < runs.size(); ++i) {
        sheet += runs.at(i);
        if (i == 0)
            sheet += blanks(36);
        else if (i < runs.size() - 1)
            sheet += blanks(24);
    }
    return sheet;
}

// The two parts are joined with nothing between them, so the whole sheet is 56 + 714 = 770
// characters.
QString windowSheet(bool chinese)
{
    return backgroundSheet(chinese) + commonSheet();
}

// Sheets the selector and version label carry right after construction; otherSheetsUntouched uses
// them as a baseline.
const QString kSelectorSheet =
    QStringLiteral("QComboBox{background:transparent;padding:0px;font-size:22px;color:#fff;}");
const QString kVersionSheet = QStringLiteral("font-size:14px;color:#dadada;");

// Pointers into the window's child tree; they are valid only while that MainWindow lives, and any
// one is null if its object name is not found.
struct Widgets
{
    QPushButton *ok = nullptr;
    QPushButton *close = nullptr;
    ComBoxBtn *selector = nullptr;
    QLabel *version = nullptr;
    QLabel *waiting = nullptr;
    QWidget *central = nullptr;

    // Tests verify this before dereferencing, so a renamed child fails the test instead of
    // crashing it.
    bool complete() const { return ok && close && selector && version && waiting && central; }
};

// findChild searches all descendants and returns null when no child of that name and type exists.
Widgets widgetsOf(MainWindow &window)
{
    Widgets w;
    w.ok = window.findChild<QPushButton *>(QStringLiteral("QBtn_ok"));
    w.close = window.findChild<QPushButton *>(QStringLiteral("QBtn_Close"));
    w.selector = window.findChild<ComBoxBtn *>(QStringLiteral("comboBox_model"));
    w.version = window.findChild<QLabel *>(QStringLiteral("label"));
    w.waiting = window.findChild<QLabel *>(QStringLiteral("label_waiting"));
    w.central = window.findChild<QWidget *>(QStringLiteral("centralWidget"));
    return w;
}

// Every text the user can read in the window, in a fixed order.
QStringList visibleTexts(MainWindow &window)
{
    // Dereferences without checks; callers verify complete() first.
    const Widgets w = widgetsOf(window);
    QStringList texts = {window.windowTitle(), w.version->text(), w.waiting->text(),
                         w.ok->text(), w.close->text(), w.selector->currentText(),
                         w.selector->lineEdit()->text()};
    // Every item text is appended, so retranslating any entry would change the list.
    for (int i = 0; i < w.selector->count(); ++i)
        texts << w.selector->itemText(i);
    return texts;
}

} // namespace

// Qt Test drives each private slot as a test function, feeds each _data slot's rows to the test of
// the same name, and runs initTestCase once before them.
class tst_StyleSheets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void expectedTextsHaveTheirSizes();

    void constructorAppliesLanguage_data();
    void constructorAppliesLanguage();

    void applyFollowsLanguageCode_data();
    void applyFollowsLanguageCode();

    void reapplyingReplaces_data();
    void reapplyingReplaces();

    void otherSheetsUntouched_data();
    void otherSheetsUntouched();

    void rulesTakeEffect();

private:
    // Shared row table for the two language-code tests; columns must be added before rows, as Qt
    // Test requires.
    void languageCodes();

    TemporaryHome m_home;
};

void tst_StyleSheets::initTestCase()
{
    // A failure here stops the run, since Qt Test skips every test once initTestCase fails.
    QVERIFY2(m_home.activate(), qUtf8Printable(m_home.errorString()));
}

void tst_StyleSheets::init()
{
    // Starting from 0 makes a later setLanguage(1) or setLanguage(2) a real change, so spies count
    // one signal for it.
    SetLanguage::instance()->setLanguage(0);
}

void tst_StyleSheets::cleanup()
{
    SetLanguage::instance()->setLanguage(0);
    // g_languageCode is process-wide and each test sets it, so it is cleared to keep rows
    // independent.
    g_languageCode = 0;
}

void tst_StyleSheets::expectedTextsHaveTheirSizes()
{
    // Guards the rebuilt texts themselves before they judge the window.
    QCOMPARE(backgroundSheet(true).size(), 56);
    QCOMPARE(backgroundSheet(false).size(), 56);
    QCOMPARE(okSheet(true).size(), 169);
    QCOMPARE(okSheet(false).size(), 175);
    QCOMPARE(closeSheet().size(), 183);
    QCOMPARE(commonSheet().size(), 714);
    QCOMPARE(commonSheet().toUtf8().size(), 772);
    // 348 blanks between the runs, 19 single blanks inside them.
    QCOMPARE(commonSheet().count(QLatin1Char(' ')), 348 + 19);
    // Same 770 as 56 + 714, showing no blank is inserted where the parts meet.
    QCOMPARE(windowSheet(true).size(), 770);
}

void tst_StyleSheets::languageCodes()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("chinese");

    // Codes 0, 3 and -1 check that unset and out-of-range values fall back to English.
    QTest::newRow("2 chinese") << 2 << true;
    QTest::newRow("1 english") << 1 << false;
    QTest::newRow("0 not chosen") << 0 << false;
    QTest::newRow("3 unknown") << 3 << false;
    QTest::newRow("-1 negative") << -1 << false;
}

void tst_StyleSheets::constructorAppliesLanguage_data()
{
    languageCodes();
}

void tst_StyleSheets::constructorAppliesLanguage()
{
    QFETCH(int, code);
    QFETCH(bool, chinese);

    // Set before construction because the constructor applies the sheets itself.
    g_languageCode = code;
    MainWindow window;
    const Widgets w = widgetsOf(window);
    QVERIFY(w.complete());

    QCOMPARE(w.ok->styleSheet(), okSheet(chinese));
    QCOMPARE(window.styleSheet(), windowSheet(chinese));
    QCOMPARE(w.close->styleSheet(), closeSheet());
}

void tst_StyleSheets::applyFollowsLanguageCode_data()
{
    languageCodes();
}

void tst_StyleSheets::applyFollowsLanguageCode()
{
    QFETCH(int, code);
    QFETCH(bool, chinese);

    // Built in the other language, so the call has to change the artwork.
    g_languageCode = chinese ? 1 : 2;
    MainWindow window;
    const Widgets w = widgetsOf(window);
    QVERIFY(w.complete());
    QCOMPARE(window.styleSheet(), windowSheet(!chinese));

    // The new code is set just before the call, and the call is expected to read it.
    g_languageCode = code;
    window.ApplyStyleSheets();

    const QString ok = w.ok->styleSheet();
    const QString whole = window.styleSheet();
    const QString close = w.close->styleSheet();

    QCOMPARE(ok, okSheet(chinese));
    QCOMPARE(ok.size(), chinese ? 169 : 175);

    QCOMPARE(whole, windowSheet(chinese));
    QCOMPARE(whole.size(), 770);
    // 56 ASCII bytes of background rule plus the 772 UTF-8 bytes of the common rules.
    QCOMPARE(whole.toUtf8().size(), 56 + 772);
    // The background rule and the common rules meet without a blank.
    QCOMPARE(whole.at(55), QLatin1Char('}'));
    QCOMPARE(whole.at(56), QLatin1Char('*'));
    QCOMPARE(whole.left(56), backgroundSheet(chinese));
    QCOMPARE(whole.mid(56), commonSheet());

    QCOMPARE(close, closeSheet());
    QCOMPARE(close.size(), 183);
}

void tst_StyleSheets::reapplyingReplaces_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("directCalls");
    QTest::addColumn<QList<int>>("languages");
    QTest::addColumn<int>("emitted");

    // directCalls counts extra ApplyStyleSheets calls, languages lists values given to SetLanguage
    // in order, and emitted is the expected signal count; the {2, 2} row shows a repeated value
    // does not signal again.
    QTest::newRow("chinese, applied twice") << 2 << 2 << QList<int>{} << 0;
    QTest::newRow("english, applied twice") << 1 << 2 << QList<int>{} << 0;
    QTest::newRow("chinese, object to english and back") << 2 << 0 << QList<int>{1, 2} << 2;
    QTest::newRow("english, object to english and back") << 1 << 0 << QList<int>{1, 2} << 2;
    QTest::newRow("english, object changes three times") << 1 << 0 << QList<int>{1, 2, 1} << 3;
    QTest::newRow("chinese, repeated value signals once") << 2 << 0 << QList<int>{2, 2} << 1;
    QTest::newRow("english, both ways mixed") << 1 << 1 << QList<int>{2, 1} << 2;
}

void tst_StyleSheets::reapplyingReplaces()
{
    QFETCH(int, code);
    QFETCH(int, directCalls);
    QFETCH(QList<int>, languages);
    QFETCH(int, emitted);

    // As in languageCodes, every code other than 2 means English.
    const bool chinese = code == 2;
    g_languageCode = code;
    MainWindow window;
    const Widgets w = widgetsOf(window);
    QVERIFY(w.complete());
    const QStringList textsBefore = visibleTexts(window);

    SetLanguage *language = SetLanguage::instance();
    // Created after the window, so only the calls below are counted.
    QSignalSpy spy(language, &SetLanguage::LanguageChaned);
    for (int i = 0; i < directCalls; ++i)
        window.ApplyStyleSheets();
    for (int value : languages)
        language->setLanguage(value);
    // Confirms the language changes really happened before the unchanged artwork is checked.
    QCOMPARE(spy.count(), emitted);

    // The object's own language never decides the artwork: the process-wide
    // code does, and it did not change.
    QCOMPARE(w.ok->styleSheet(), okSheet(chinese));
    QCOMPARE(window.styleSheet(), windowSheet(chinese));
    QCOMPARE(w.close->styleSheet(), closeSheet());

    // Nothing is retranslated, even with the English translator installed.
    QCOMPARE(visibleTexts(window), textsBefore);
}

void tst_StyleSheets::otherSheetsUntouched_data()
{
    // Each row reaches the sheets by a different route; both must touch only the window, OK and
    // close sheets.
    QTest::addColumn<bool>("viaLanguageObject");
    QTest::newRow("direct call") << false;
    QTest::newRow("language change") << true;
}

void tst_StyleSheets::otherSheetsUntouched()
{
    QFETCH(bool, viaLanguageObject);

    g_languageCode = 2;
    MainWindow window;
    const Widgets w = widgetsOf(window);
    QVERIFY(w.complete());
    // Baseline after construction: the waiting label and central widget start with empty sheets.
    QCOMPARE(w.selector->styleSheet(), kSelectorSheet);
    QCOMPARE(w.version->styleSheet(), kVersionSheet);
    QCOMPARE(w.waiting->styleSheet(), QString());
    QCOMPARE(w.central->styleSheet(), QString());

    // Marks on the widgets the function must leave alone.
    const QString selectorMark = QStringLiteral("QComboBox{color:#123456;}");
    const QString versionMark = QStringLiteral("color:#654321;");
    const QString waitingMark = QStringLiteral("color:#0000ff;");
    const QString centralMark = QStringLiteral("margin:1px;");
    w.selector->setStyleSheet(selectorMark);
    w.version->setStyleSheet(versionMark);
    w.waiting->setStyleSheet(waitingMark);
    w.central->setStyleSheet(centralMark);

    // Both branches should pick up this code: the direct call applies it, and the language change
    // from 0 to 1 must lead to the same result.
    g_languageCode = 1;
    if (viaLanguageObject) {
        QSignalSpy spy(SetLanguage::instance(), &SetLanguage::LanguageChaned);
        SetLanguage::instance()->setLanguage(1);
        // Exactly one signal, because init left the language at 0.
        QCOMPARE(spy.count(), 1);
    } else {
        window.ApplyStyleSheets();
    }

    // The three sheets did change to English...
    QCOMPARE(window.styleSheet(), windowSheet(false));
    QCOMPARE(w.ok->styleSheet(), okSheet(false));
    // ...and nothing else.
    QCOMPARE(w.selector->styleSheet(), selectorMark);
    QCOMPARE(w.version->styleSheet(), versionMark);
    QCOMPARE(w.waiting->styleSheet(), waitingMark);
    QCOMPARE(w.central->styleSheet(), centralMark);
}

void tst_StyleSheets::rulesTakeEffect()
{
    // The texts are only worth their exact spelling if the toolkit reads
    // them as intended: a broken comment or brace would drop later rules.
    g_languageCode = 2;
    MainWindow window;
    const Widgets w = widgetsOf(window);
    QVERIFY(w.complete());
    window.show();
    // Sheets take effect when widgets are polished, and showing the window triggers polishing;
    // ensurePolished below forces it for each checked widget.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    w.waiting->ensurePolished();
    // This red comes from label_waiting's rule, the last run of the common sheet, so it only
    // applies if every run before it parsed.
    QCOMPARE(w.waiting->palette().color(QPalette::WindowText), QColor(0xff, 0x00, 0x00));
    QCOMPARE(w.waiting->font().pixelSize(), 12);

    w.version->ensurePolished();
    // Comes from kVersionSheet set on the label itself, not from the window sheet.
    QCOMPARE(w.version->palette().color(QPalette::WindowText), QColor(0xda, 0xda, 0xda));
    QCOMPARE(w.version->font().pixelSize(), 14);

    // The universal font rule at the start of the common sheet must reach buttons and labels
    // alike.
    for (QWidget *widget : {static_cast<QWidget *>(w.ok), static_cast<QWidget *>(w.version),
                            static_cast<QWidget *>(w.waiting)}) {
        widget->ensurePolished();
        QCOMPARE(widget->font().family(), QStringLiteral("Microsoft YaHei"));
    }

    // The rules of the last run still apply when the list's rules before it
    // carry comments; and the list's rows take the sheet's 40 pixels.
    QAbstractItemView *view = w.selector->view();
    QVERIFY(view);
    // Row geometry is read only after the popup is visible; QTRY_VERIFY polls until it is shown.
    w.selector->showPopup();
    QTRY_VERIFY(view->window()->isVisible());
    QCOMPARE(view->sizeHintForRow(0), 40);
    // Uses row 1, so the selector must hold at least two items.
    QCOMPARE(view->visualRect(view->model()->index(1, 0)).height(), 40);
    // Closed again and awaited so no popup outlives the test's window.
    w.selector->hidePopup();
    QTRY_VERIFY(!view->window()->isVisible());
}

QTEST_MAIN(tst_StyleSheets)
#include "tst_stylesheets.moc"
