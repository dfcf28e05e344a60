/*
 * Tests dragging the main window with synthetic mouse events, checking where the window ends up
 * and whether each event comes back accepted. Each data row is a list of Step values built with
 * press, doubleClick, move and release, and send turns each step into a QMouseEvent, working out
 * the position the step does not carry from the window's current position. init builds a fresh
 * window at kStart for every row and cleanup destroys it, so neither a grab nor a position carries
 * over from one row to the next.
 */
#include "MainWindow.h"
#include "TestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <memory>

namespace {

// The window's position before each case; the strip is its rows 0 to 34.
const QPoint kStart(100, 100);

// One synthetic mouse event: its type, the button that changed, the buttons still held afterwards,
// and a single position whose frame depends on the type.
struct Step
{
    QEvent::Type type;
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
    // Presses carry a position in the window (the global one follows from
    // the window's position); moves carry a global position.
    QPointF position;
};

// A second press during a drag names the newly pressed button as button and every held button in
// buttons, as the toolkit reports it.
Step press(QPointF local, Qt::MouseButton button = Qt::LeftButton,
           Qt::MouseButtons buttons = Qt::LeftButton)
{
    return {QEvent::MouseButtonPress, button, buttons, local};
}

Step doubleClick(QPointF local)
{
    return {QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, local};
}

// The changed button is always NoButton; pass Qt::NoButton as buttons for a hover move.
Step move(QPointF global, Qt::MouseButtons buttons = Qt::LeftButton)
{
    return {QEvent::MouseMove, Qt::NoButton, buttons, global};
}

// The position is fixed at (50, 10) of the window, and buttons defaults to NoButton, meaning
// nothing stays held after the release.
Step release(Qt::MouseButton button = Qt::LeftButton, Qt::MouseButtons buttons = Qt::NoButton)
{
    return {QEvent::MouseButtonRelease, button, buttons, QPointF(50, 10)};
}

// Sends one step to the window as the toolkit would deliver it and returns
// whether the event ended up accepted.
bool send(QWidget &window, const Step &step, bool acceptedBefore)
{
    // Both positions start from the step's single position, and one of them is rewritten just
    // below.
    QPointF local = step.position;
    QPointF global = step.position;
    // For example, with the window at (100, 100), a move to global (160, 130) gets local (60, 30),
    // and a press at local (50, 10) gets global (150, 110).
    if (step.type == QEvent::MouseMove)
        local = global - QPointF(window.pos());
    else
        global = local + QPointF(window.pos());

    QMouseEvent event(step.type, local, global, step.button, step.buttons, Qt::NoModifier);
    // The flag is set in advance so the caller can tell a handler that accepted the event from one
    // that left it as it came.
    event.setAccepted(acceptedBefore);
    QApplication::sendEvent(&window, &event);
    return event.isAccepted();
}

} // namespace

// Registering Step lets it serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Step)

class tst_Drag : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pressInStrip_data();
    void pressInStrip();

    void pressThroughChild_data();
    void pressThroughChild();

    void sequence_data();
    void sequence();

    void acceptance_data();
    void acceptance();

private:
    TemporaryHome m_home;
    // Recreated in init for every row and released in cleanup.
    std::unique_ptr<MainWindow> m_window;
};

void tst_Drag::initTestCase()
{
    // Keep anything the window might write inside a folder of our own.
    QVERIFY2(m_home.activate(), qUtf8Printable(m_home.errorString()));
}

void tst_Drag::init()
{
    m_window.reset(new MainWindow);
    m_window->move(kStart);
    // Without tracking the toolkit drops button-less moves before the window
    // sees them; with it, the window's own handling of them is on test.
    m_window->setMouseTracking(true);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The expected end positions are all worked out from kStart, so the start must hold before any
    // event is sent.
    QCOMPARE(m_window->pos(), kStart);
}

void tst_Drag::cleanup()
{
    m_window.reset();
}

void tst_Drag::pressInStrip_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<bool>("drags");

    QTest::newRow("top row") << press(QPointF(50, 0)) << true;
    QTest::newRow("row 34") << press(QPointF(50, 34)) << true;
    // The rounding rows expect y to be rounded to a whole row before it is compared with 34, while
    // the row at -3 expects only an upper bound.
    QTest::newRow("34.49 rounds to 34") << press(QPointF(50, 34.49)) << true;
    QTest::newRow("34.5 rounds to 35") << press(QPointF(50, 34.5)) << false;
    QTest::newRow("row 35") << press(QPointF(50, 35)) << false;
    QTest::newRow("below the strip") << press(QPointF(50, 200)) << false;
    QTest::newRow("above the window") << press(QPointF(50, -3)) << true;
    QTest::newRow("right button") << press(QPointF(50, 10), Qt::RightButton, Qt::RightButton)
                                  << false;
    QTest::newRow("middle button") << press(QPointF(50, 10), Qt::MiddleButton, Qt::MiddleButton)
                                   << false;
    QTest::newRow("double click") << doubleClick(QPointF(50, 10)) << true;
}

void tst_Drag::pressInStrip()
{
    QFETCH(Step, step);
    QFETCH(bool, drags);

    // The move goes 30, 40 beyond the press's global point with the same buttons held, so a drag
    // shifts the window by exactly that offset; for "row 34", the press at global (150, 134) and
    // the move to (180, 174) put the window at (130, 140).
    send(*m_window, step, true);
    const Qt::MouseButtons held = step.buttons;
    send(*m_window, move(QPointF(kStart) + step.position + QPointF(30, 40), held), true);

    QCOMPARE(m_window->pos(), drags ? kStart + QPoint(30, 40) : kStart);
}

void tst_Drag::pressThroughChild_data()
{
    QTest::addColumn<QString>("child");
    QTest::addColumn<bool>("drags");

    // The version label lets presses through to the window; the Close
    // button, which lies in the strip too, keeps them.
    QTest::newRow("version label") << QStringLiteral("label") << true;
    QTest::newRow("close button") << QStringLiteral("QBtn_Close") << false;
}

void tst_Drag::pressThroughChild()
{
    QFETCH(QString, child);
    QFETCH(bool, drags);

    // The press goes to the child itself, as a real click would, and only the move is sent to the
    // window, at (-30, 60) from the pressed point.
    auto *widget = m_window->findChild<QWidget *>(child);
    QVERIFY(widget);
    const QPoint local(5, 5);
    const QPoint global = widget->mapToGlobal(local);
    QMouseEvent pressEvent(QEvent::MouseButtonPress, local, global, Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &pressEvent);

    send(*m_window, move(QPointF(global + QPoint(-30, 60))), true);
    QCOMPARE(m_window->pos(), drags ? kStart + QPoint(-30, 60) : kStart);
}

void tst_Drag::sequence_data()
{
    QTest::addColumn<QVector<Step>>("steps");
    QTest::addColumn<QPoint>("end");

    // The press at (50, 10) grabs the point 150, 110 of the screen.
    QTest::newRow("grabbed point stays under the pointer")
        << QVector<Step>{press(QPointF(50, 10)), move(QPointF(400.4, 300.6))}
        << QPoint(350, 291);
    QTest::newRow("follows every move")
        << QVector<Step>{press(QPointF(50, 10)), move(QPointF(160, 130)), move(QPointF(170, 90)),
                         move(QPointF(260, 310))}
        << QPoint(210, 300);
    QTest::newRow("off the screen")
        << QVector<Step>{press(QPointF(50, 10)), move(QPointF(10, -20))} << QPoint(-40, -30);
    // The right press while the left is held keeps the first grab, so (300, 200) minus (50, 10)
    // puts the window at (250, 190).
    QTest::newRow("second button pressed during the drag")
        << QVector<Step>{press(QPointF(50, 10)),
                         press(QPointF(70, 20), Qt::RightButton, Qt::LeftButton | Qt::RightButton),
                         move(QPointF(300, 200), Qt::LeftButton | Qt::RightButton)}
        << QPoint(250, 190);
    QTest::newRow("only the second button held")
        << QVector<Step>{press(QPointF(50, 10)),
                         press(QPointF(50, 10), Qt::RightButton, Qt::LeftButton | Qt::RightButton),
                         move(QPointF(300, 200), Qt::RightButton)}
        << QPoint(250, 190);
    // The window stays at kStart even though the left button is still held after the right one is
    // released.
    QTest::newRow("releasing the second button ends the drag")
        << QVector<Step>{press(QPointF(50, 10)),
                         press(QPointF(50, 10), Qt::RightButton, Qt::LeftButton | Qt::RightButton),
                         release(Qt::RightButton, Qt::LeftButton), move(QPointF(300, 200))}
        << kStart;
    // The first move puts the window at (110, 110), and the move after the release leaves it
    // there.
    QTest::newRow("release ends the drag")
        << QVector<Step>{press(QPointF(50, 10)), move(QPointF(160, 120)), release(),
                         move(QPointF(300, 200))}
        << QPoint(110, 110);
    QTest::newRow("move without a press")
        << QVector<Step>{move(QPointF(300, 200))} << kStart;
    QTest::newRow("move with no button held")
        << QVector<Step>{press(QPointF(50, 10)), move(QPointF(300, 200), Qt::NoButton)} << kStart;
    // The button-less move is passed over without ending the grab, so (310, 210) minus (50, 10)
    // gives (260, 200).
    QTest::newRow("button-less move does not end the drag")
        << QVector<Step>{press(QPointF(50, 10)), move(QPointF(300, 200), Qt::NoButton),
                         move(QPointF(310, 210))}
        << QPoint(260, 200);
    // The new press takes its own offset: (220, 205) minus (20, 5) is (200, 200).
    QTest::newRow("new press after a release drags again")
        << QVector<Step>{press(QPointF(50, 10)), release(), press(QPointF(20, 5)),
                         move(QPointF(220, 205))}
        << QPoint(200, 200);
    // After the first move the pointer is at (50, 10) of the window; the
    // double click grabs (5, 5) instead, and later moves keep that point.
    QTest::newRow("double click grabs afresh")
        << QVector<Step>{press(QPointF(50, 10)), move(QPointF(200, 200)),
                         doubleClick(QPointF(5, 5)), move(QPointF(300, 300))}
        << QPoint(295, 295);
    // A press outside the strip neither starts a grab nor replaces the one held, so the offset
    // stays (50, 10).
    QTest::newRow("press below the strip during a drag keeps the grab")
        << QVector<Step>{press(QPointF(50, 10)), press(QPointF(20, 150)), move(QPointF(300, 200))}
        << QPoint(250, 190);
}

void tst_Drag::sequence()
{
    QFETCH(QVector<Step>, steps);
    QFETCH(QPoint, end);

    // Every step goes in already accepted; this test checks only the position.
    for (const Step &step : steps)
        send(*m_window, step, true);
    QCOMPARE(m_window->pos(), end);
    // Nothing pending from the platform takes the window elsewhere.
    QCoreApplication::processEvents();
    // Run after the processed events too, so that a move the window itself had queued would show
    // up here.
    QCOMPARE(m_window->pos(), end);
}

void tst_Drag::acceptance_data()
{
    QTest::addColumn<QVector<Step>>("before");
    QTest::addColumn<Step>("step");
    QTest::addColumn<bool>("acceptedBefore");
    QTest::addColumn<bool>("acceptedAfter");

    // Handled events are accepted; events passed over are left as they
    // came, as the base handlers, which ignore them, are not called.
    const QVector<Step> none;
    // One left press in the strip leaves the window grabbed for the rows that need a drag under
    // way.
    const QVector<Step> dragging{press(QPointF(50, 10))};
    // A press in the strip comes in unaccepted and must leave accepted, while rows that arrive
    // accepted only show that the flag is not cleared.
    QTest::newRow("press in the strip") << none << press(QPointF(50, 10)) << false << true;
    QTest::newRow("press below the strip") << none << press(QPointF(50, 100)) << true << true;
    QTest::newRow("right press") << none << press(QPointF(50, 10), Qt::RightButton, Qt::RightButton)
                                 << true << true;
    QTest::newRow("move while dragging") << dragging << move(QPointF(200, 200)) << false << true;
    QTest::newRow("move without a drag") << none << move(QPointF(200, 200)) << true << true;
    QTest::newRow("release, accepted") << dragging << release() << true << true;
    // A release that ends a drag keeps the flag it arrived with, so it comes back ignored here.
    QTest::newRow("release, ignored") << dragging << release() << false << false;
}

void tst_Drag::acceptance()
{
    QFETCH(QVector<Step>, before);
    QFETCH(Step, step);
    QFETCH(bool, acceptedBefore);
    QFETCH(bool, acceptedAfter);

    // The setup steps go in accepted; only the last step's own flag is compared.
    for (const Step &earlier : before)
        send(*m_window, earlier, true);
    QCOMPARE(send(*m_window, step, acceptedBefore), acceptedAfter);
}

QTEST_MAIN(tst_Drag)
#include "tst_drag.moc"
