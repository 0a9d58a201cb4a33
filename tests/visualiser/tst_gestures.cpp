/*
 * Sends hand-built mouse, wheel and touch events to a plain widget attached to a renderer and
 * reads the result back as angles, pan and zoom. The helpers deliver through
 * QApplication::sendEvent, so an event is fully handled before the helper returns and a test can
 * check the renderer on its next line. wheel() and touch() also return the event's accepted flag,
 * which tells a consumed event from one passed on. init() and cleanup() give each test and data
 * row a new widget and renderer; the touch device alone is shared.
 */
#include "visualiser/render/renderer.h"

#include <QPushButton>
#include <QTouchDevice>
#include <QtTest>

#include <cmath>

// Synthesised input on a plain 400 x 300 surface.
class TestGestures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void leftDragRotates();
    void pitchStopsAtNinety();
    void rightDragPans();
    void wheelZoomsAboutCursor_data();
    void wheelZoomsAboutCursor();
    void pinchFromOnePointKeepsZoomFinite();
    void touchOnChildButtonPassesOn();

private:
    void press(const QPoint &at);
    void move(const QPoint &to, Qt::MouseButtons buttons);
    bool wheel(const QPoint &at, int delta);
    bool touch(QEvent::Type type, const QList<QTouchEvent::TouchPoint> &points);
    QTouchEvent::TouchPoint point(
        int id, const QPointF &at, const QPointF &last, Qt::TouchPointState state) const;
    double yaw() const;
    double pitch() const;

    QWidget *m_widget = nullptr;
    Renderer *m_renderer = nullptr;
    // Made by the first init() and kept for the rest of the run; cleanup() leaves it alone.
    QTouchDevice *m_device = nullptr;
};

void TestGestures::init()
{
    if (!m_device)
        m_device = QTest::createTouchDevice();
    m_widget = new QWidget;
    // The expected pans rest on this size: 40 px of 400 across and 30 px of 300 down are both 0.1.
    m_widget->resize(400, 300);
    m_renderer = new Renderer;
    m_renderer->setWidget(m_widget);
}

void TestGestures::cleanup()
{
    // The renderer goes first, so its destructor runs while the widget it was given still exists.
    delete m_renderer;
    delete m_widget;
}

void TestGestures::press(const QPoint &at)
{
    // This is a left press in every test; the right and middle drags differ only in the buttons
    // passed to move().
    QMouseEvent event(QEvent::MouseButtonPress, at, m_widget->mapToGlobal(at), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_widget, &event);
}

void TestGestures::move(const QPoint &to, Qt::MouseButtons buttons)
{
    QMouseEvent event(
        QEvent::MouseMove, to, m_widget->mapToGlobal(to), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(m_widget, &event);
}

bool TestGestures::wheel(const QPoint &at, int delta)
{
    // The empty point is the pixel delta; the turn is in the angle delta, where 120 is one notch
    // of a common wheel.
    QWheelEvent event(at, m_widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_widget, &event);
    return event.isAccepted();
}

QTouchEvent::TouchPoint TestGestures::point(
    int id, const QPointF &at, const QPointF &last, Qt::TouchPointState state) const
{
    QTouchEvent::TouchPoint touchPoint(id);
    touchPoint.setState(state);
    touchPoint.setPos(at);
    touchPoint.setLastPos(last);
    touchPoint.setScreenPos(m_widget->mapToGlobal(at.toPoint()));
    return touchPoint;
}

// Straight to the gesture handler, which reports whether it consumed the event.
bool TestGestures::touch(QEvent::Type type, const QList<QTouchEvent::TouchPoint> &points)
{
    Qt::TouchPointStates states;
    for (const QTouchEvent::TouchPoint &p : points)
        states |= p.state();
    QTouchEvent event(type, m_device, Qt::NoModifier, states, points);
    // A consumed event stays accepted; one passed on reaches QWidget::event,
    // which ignores it.
    QApplication::sendEvent(m_widget, &event);
    return event.isAccepted();
}

double TestGestures::yaw() const
{
    double pitch, yaw;
    m_renderer->angles(pitch, yaw);
    return yaw;
}

double TestGestures::pitch() const
{
    double pitch, yaw;
    m_renderer->angles(pitch, yaw);
    return pitch;
}

void TestGestures::leftDragRotates()
{
    m_renderer->setAngles(30, 10);
    QSignalSpy rotated(m_renderer, &Renderer::rotationChanged);
    press(QPoint(100, 100));
    move(QPoint(140, 80), Qt::LeftButton);
    // Half a degree a pixel: 40 px right takes yaw from 10 to -10, kept as 350, and 20 px up takes
    // pitch from 30 to 20.
    QCOMPARE(yaw(), 350.0);
    QCOMPARE(pitch(), 20.0);
    QCOMPARE(rotated.count(), 1);
}

void TestGestures::pitchStopsAtNinety()
{
    m_renderer->setAngles(30, 10);
    press(QPoint(100, 100));
    move(QPoint(100, 300), Qt::MiddleButton);
    // 200 px down would give 30 + 100 = 130, so the pitch is held at its limit.
    QCOMPARE(pitch(), 90.0);
}

void TestGestures::rightDragPans()
{
    double x, y;
    press(QPoint(100, 100));
    move(QPoint(140, 100), Qt::RightButton);
    m_renderer->pan(x, y);
    // Dragging to the right lowers x: -40 / 400.
    QCOMPARE(x, -0.1);
    QCOMPARE(y, 0.0);
    move(QPoint(140, 130), Qt::RightButton);
    m_renderer->pan(x, y);
    QCOMPARE(y, 0.1);
    // Panning leaves the angles alone.
    QCOMPARE(pitch(), 90.0);
}

void TestGestures::wheelZoomsAboutCursor_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("delta");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("panX");

    QTest::newRow("up at the centre") << 0 << QPoint(200, 150) << 120 << 1.1 << 0.0;
    // The cursor is half a width left of the centre, so the pan moves by -0.5 * (1.1 - 1) = -0.05,
    // which keeps the point under it in place.
    QTest::newRow("up at the left edge") << 0 << QPoint(0, 150) << 120 << 1.1 << -0.05;
    QTest::newRow("down at the left edge")
        << 0 << QPoint(0, 150) << -120 << 0.9090909361839294 << 0.04545453190803528;
    // 1.1 to the 24th is 9.85: one more step would pass 10.
    QTest::newRow("up beyond 10") << 24 << QPoint(0, 150) << 120 << 1.0 << 0.0;
    // 1.1 to the -24th is 0.1015.
    QTest::newRow("down below 0.1") << -24 << QPoint(0, 150) << -120 << 1.0 << 0.0;
    QTest::newRow("no vertical delta") << 0 << QPoint(0, 150) << 0 << 1.0 << 0.0;
}

void TestGestures::wheelZoomsAboutCursor()
{
    QFETCH(int, steps);
    QFETCH(QPoint, at);
    QFETCH(int, delta);
    QFETCH(double, factor);
    QFETCH(double, panX);

    // At the centre the pan stays 0.
    for (int i = 0; i < qAbs(steps); ++i)
        QVERIFY(!wheel(QPoint(200, 150), steps > 0 ? 120 : -120));
    // In the limit rows the factor is 1.0, so the last notch must be dropped whole: a zoom clamped
    // from 9.85 to 10 would fail.
    const double before = m_renderer->zoom();

    // A notch zooms and still comes back unaccepted; with no delta either answer will do, but the
    // event is sent all the same.
    QVERIFY(!wheel(at, delta) || delta == 0);
    double x, y;
    m_renderer->pan(x, y);
    QVERIFY2(std::abs(m_renderer->zoom() - before * factor) < 1e-6,
        qPrintable(QString::number(m_renderer->zoom())));
    QVERIFY2(std::abs(x - panX) < 1e-6, qPrintable(QString::number(x)));
    QCOMPARE(y, 0.0);
}

void TestGestures::pinchFromOnePointKeepsZoomFinite()
{
    const QPointF at(200, 150);
    QVERIFY(touch(QEvent::TouchBegin,
        { point(0, at, at, Qt::TouchPointPressed), point(1, at, at, Qt::TouchPointPressed) }));
    // Both fingers still at one point, moved together: 0 / 0.
    const QPointF moved(210, 150);
    QVERIFY(touch(QEvent::TouchUpdate,
        { point(0, moved, at, Qt::TouchPointMoved), point(1, moved, at, Qt::TouchPointMoved) }));
    QCOMPARE(m_renderer->zoom(), 1.0);
    // Spreading from one point: x / 0.
    QVERIFY(touch(QEvent::TouchUpdate,
        { point(0, QPointF(180, 150), moved, Qt::TouchPointMoved),
            point(1, QPointF(240, 150), moved, Qt::TouchPointMoved) }));
    QCOMPARE(m_renderer->zoom(), 1.0);
    // The pan still follows the fingers' midpoint, 10 px to the right.
    double x, y;
    m_renderer->pan(x, y);
    // The second update leaves the midpoint at (180 + 240) / 2 = 210, so the pan is just the first
    // one's 10 / 400.
    QCOMPARE(x, -0.025);
    QCOMPARE(y, 0.0);

    // A real pinch from there zooms.
    QVERIFY(touch(QEvent::TouchUpdate,
        { point(0, QPointF(170, 150), QPointF(180, 150), Qt::TouchPointMoved),
            point(1, QPointF(250, 150), QPointF(240, 150), Qt::TouchPointMoved) }));
    // The fingers went from 60 px apart to 80, and the zoom was still 1.
    QVERIFY2(std::abs(m_renderer->zoom() - 80.0 / 60.0) < 1e-6,
        qPrintable(QString::number(m_renderer->zoom())));
}

void TestGestures::touchOnChildButtonPassesOn()
{
    auto *button = new QPushButton(m_widget);
    button->setGeometry(10, 10, 50, 30);
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget));

    // Inside the button's rectangle, yet touch() sends to the surface, so the surface's handler
    // has to notice the child itself.
    const QPointF onButton(20, 20);
    QVERIFY(!touch(QEvent::TouchBegin, { point(0, onButton, onButton, Qt::TouchPointPressed) }));
    const QPointF onSurface(200, 150);
    // Only the begin is refused over the button; the end at the same point is consumed.
    QVERIFY(touch(QEvent::TouchEnd, { point(0, onButton, onButton, Qt::TouchPointReleased) }));
    QVERIFY(touch(QEvent::TouchBegin, { point(0, onSurface, onSurface, Qt::TouchPointPressed) }));
    // One finger rotates, like the left button.
    m_renderer->setAngles(30, 10);
    QVERIFY(touch(QEvent::TouchEnd, { point(0, onSurface, onSurface, Qt::TouchPointReleased) }));
    QVERIFY(touch(QEvent::TouchBegin,
        { point(0, QPointF(100, 100), QPointF(100, 100), Qt::TouchPointPressed) }));
    QVERIFY(touch(QEvent::TouchUpdate,
        { point(0, QPointF(140, 80), QPointF(100, 100), Qt::TouchPointMoved) }));
    QCOMPARE(yaw(), 350.0);
    QCOMPARE(pitch(), 20.0);
}

QTEST_MAIN(TestGestures)
#include "tst_gestures.moc"
