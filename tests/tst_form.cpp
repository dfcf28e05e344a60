#include "BoxCloser.h"
#include "DueCheck.h"
#include "LauncherHome.h"
#include "LauncherTimers.h"
#include "MainWindow.h"
#include "SetLanguage.h"

#include "ui_MainWindow.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMetaMethod>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class tst_Form : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void modelEntries();

    void widgets_data();
    void widgets();

    void buttons_data();
    void buttons();

    void windowAfterConstruction();

    void formOnBareWindow_data();
    void formOnBareWindow();

    void texts_data();
    void texts();

    void okClickReachesSlotOnce();

    void slotsOfMetaObject();

private:
    LauncherHome m_launcher;
};

void tst_Form::initTestCase()
{
    // OK deploys into Documents: keep it inside a folder of our own.
    m_launcher.setUp();
}

void tst_Form::init()
{
    // Every case starts without the English translator.
    SetLanguage::instance()->setLanguage(0);
}

void tst_Form::cleanup()
{
    // A click that starts a model program after all (when the selector
    // offers another model first) must not leave it running: it would hold
    // the test's output open.
    QVERIFY2(m_launcher.programs.endAll(), "a started model program could not be ended");
}

void tst_Form::modelEntries()
{
    MainWindow window;
    auto *selector = window.findChild<QComboBox *>(QStringLiteral("comboBox_model"));
    QVERIFY(selector);

    QCOMPARE(selector->count(), 3);
    QCOMPARE(selector->itemText(0), QStringLiteral("ZQM-T4K"));
    QCOMPARE(selector->itemText(1), QStringLiteral("VKT-C6K"));
    QCOMPARE(selector->itemText(2), QStringLiteral("VKT-C12K"));
    QCOMPARE(selector->currentIndex(), 0);
    QCOMPARE(selector->currentText(), QStringLiteral("ZQM-T4K"));
    for (int i = 0; i < selector->count(); ++i) {
        QVERIFY(selector->itemIcon(i).isNull());
        QVERIFY(!selector->itemData(i).isValid());
    }
}

void tst_Form::widgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("className");
    QTest::addColumn<QRect>("geometry");

    // The selector keeps the form's position; its size comes from its face.
    QTest::newRow("comboBox_model") << QStringLiteral("comboBox_model") << QByteArray("ComBoxBtn")
                                    << QRect(72, 210, 276, 40);
    QTest::newRow("QBtn_ok") << QStringLiteral("QBtn_ok") << QByteArray("QPushButton")
                             << QRect(357, 210, 84, 40);
    QTest::newRow("QBtn_Close") << QStringLiteral("QBtn_Close") << QByteArray("QPushButton")
                                << QRect(470, 5, 20, 20);
    QTest::newRow("label_waiting") << QStringLiteral("label_waiting") << QByteArray("QLabel")
                                   << QRect(90, 180, 321, 31);
    QTest::newRow("label") << QStringLiteral("label") << QByteArray("QLabel")
                           << QRect(78, 2, 111, 21);
}

void tst_Form::widgets()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, className);
    QFETCH(QRect, geometry);

    MainWindow window;
    QWidget *central = window.centralWidget();
    QVERIFY(central);
    QCOMPARE(central->objectName(), QStringLiteral("centralWidget"));

    auto *widget = window.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->metaObject()->className(), className.constData());
    QCOMPARE(widget->parentWidget(), central);
    QCOMPARE(widget->geometry(), geometry);
}

void tst_Form::buttons_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("QBtn_ok") << QStringLiteral("QBtn_ok");
    QTest::newRow("QBtn_Close") << QStringLiteral("QBtn_Close");
}

void tst_Form::buttons()
{
    QFETCH(QString, name);

    MainWindow window;
    auto *button = window.findChild<QPushButton *>(name);
    QVERIFY(button);
    QVERIFY(button->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(button->text(), QString());
    QCOMPARE(button->toolTip(), QString());
}

void tst_Form::windowAfterConstruction()
{
    MainWindow window;

    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window.size(), QSize(500, 300));
    QCOMPARE(window.windowTitle(), QStringLiteral("Tolma"));
    // Frameless with the system menu and both buttons and no other hint; the
    // type bit is the toolkit's own, as it keeps a parentless widget a window.
    QCOMPARE(int(window.windowFlags() & ~Qt::WindowType_Mask), 0xe800);
    QCOMPARE(window.windowType(), Qt::Window);

    auto *waiting = window.findChild<QLabel *>(QStringLiteral("label_waiting"));
    QVERIFY(waiting);
    QVERIFY(waiting->isHidden());
    QCOMPARE(waiting->alignment(), Qt::AlignCenter);

    auto *version = window.findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(version);
    QCOMPARE(version->text(), QStringLiteral("V1.0.6"));
    QCOMPARE(version->styleSheet(), QStringLiteral("font-size:14px;color:#dadada;"));
    QCOMPARE(version->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
}

void tst_Form::formOnBareWindow_data()
{
    QTest::addColumn<QString>("nameBefore");
    QTest::addColumn<QString>("nameAfter");

    QTest::newRow("unnamed window is named") << QString() << QStringLiteral("MainWindow");
    QTest::newRow("named window keeps its name") << QStringLiteral("launcher")
                                                 << QStringLiteral("launcher");
}

void tst_Form::formOnBareWindow()
{
    QFETCH(QString, nameBefore);
    QFETCH(QString, nameAfter);

    QMainWindow window;
    window.setObjectName(nameBefore);
    Ui_MainWindow form;
    form.setupUi(&window);

    QCOMPARE(window.objectName(), nameAfter);
    QCOMPARE(window.size(), QSize(500, 300));
    QCOMPARE(window.minimumSize(), QSize(0, 0));
    QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QCOMPARE(window.windowTitle(), QStringLiteral("Quillmark"));
    QCOMPARE(window.centralWidget(), form.centralWidget);
    QCOMPARE(form.comboBox_model->geometry(), QRect(72, 210, 171, 22));
    QCOMPARE(form.comboBox_model->currentIndex(), 0);
    // Widgets in creation order, which is also their stacking order.
    const QList<QWidget *> expected{form.comboBox_model, form.QBtn_ok, form.QBtn_Close,
                                    form.label_waiting, form.label};
    QCOMPARE(form.centralWidget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly),
             expected);
}

void tst_Form::texts_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("waiting");

    QTest::newRow("as written") << 0 << QStringLiteral("请等待应用启动");
    QTest::newRow("english") << 1 << QStringLiteral("Please wait for the app to start");
}

void tst_Form::texts()
{
    QFETCH(int, language);
    QFETCH(QString, waiting);
    SetLanguage::instance()->setLanguage(language);

    // Only the waiting label has a translation; the rest reads as written.
    QMainWindow bare;
    Ui_MainWindow form;
    form.setupUi(&bare);
    QCOMPARE(bare.windowTitle(), QStringLiteral("Quillmark"));
    QCOMPARE(form.comboBox_model->itemText(2), QStringLiteral("VKT-C12K"));
    QCOMPARE(form.label->text(), QStringLiteral("V1.0.6"));
    QCOMPARE(form.label_waiting->text(), waiting);

    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Tolma"));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("label_waiting"))->text(), waiting);
    QCOMPARE(window.findChild<QComboBox *>(QStringLiteral("comboBox_model"))->itemText(2),
             QStringLiteral("VKT-C12K"));
}

void tst_Form::okClickReachesSlotOnce()
{
    // A folder where the deployed program belongs: it can be neither
    // replaced nor started, so each launch the click sets off ends in one
    // failure box, which makes the launches countable and starts nothing.
    QVERIFY(QDir().mkpath(m_launcher.exePath(QStringLiteral("ZQM-T4K"))));

    BoxCloser closer;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *ok = window.findChild<QPushButton *>(QStringLiteral("QBtn_ok"));
    auto *waiting = window.findChild<QLabel *>(QStringLiteral("label_waiting"));
    QVERIFY(ok);
    QVERIFY(waiting);

    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!waiting->isHidden());
    // Armed after every launch the click set off, with the launch delay: it
    // runs after each of them has opened its box, however slow the machine,
    // so that a second launch would be counted below.
    DueCheck launchesDue(kLaunchDelayMs, [&closer] {
        return !closer.boxes.isEmpty() || QApplication::activeModalWidget();
    });

    QTRY_VERIFY(launchesDue.fired && closer.boxes.size() > 0 && waiting->isHidden());
    QVERIFY2(launchesDue.passed, "no box had opened when the launch was due");
    QCOMPARE(closer.boxes.size(), 1);
    QVERIFY(m_launcher.programs.running().isEmpty());
}

void tst_Form::slotsOfMetaObject()
{
    const QMetaObject &meta = MainWindow::staticMetaObject;
    QCOMPARE(meta.className(), "MainWindow");
    QCOMPARE(meta.superClass(), &QMainWindow::staticMetaObject);
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    QCOMPARE(meta.enumeratorCount(), meta.enumeratorOffset());
    QCOMPARE(meta.classInfoCount(), meta.classInfoOffset());

    const QList<QByteArray> expected{"on_QBtn_Close_clicked()", "on_QBtn_ok_clicked()",
                                     "RefreshUI()"};
    QCOMPARE(meta.methodCount() - meta.methodOffset(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QMetaMethod method = meta.method(meta.methodOffset() + i);
        QCOMPARE(method.methodSignature(), expected.at(i));
        QCOMPARE(method.methodType(), QMetaMethod::Slot);
        QCOMPARE(method.access(), QMetaMethod::Private);
        QCOMPARE(method.returnType(), int(QMetaType::Void));
    }
}

QTEST_MAIN(tst_Form)
#include "tst_form.moc"
