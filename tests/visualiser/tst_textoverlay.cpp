#include "boxdrawable.h"
#include "recordingpaintdevice.h"
#include "visualiser/render/renderer.h"
#include "visualiser/widget/textoverlay.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <QtTest>

#include <memory>

// The overlay painted into a device that records texts and rectangles.
class TestTextOverlay : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_surface;
    std::unique_ptr<Renderer> m_renderer;
    std::unique_ptr<TextOverlay> m_overlay;
    std::unique_ptr<support::RecordingPaintDevice> m_device;
    std::unique_ptr<QFontMetrics> m_metrics;
    int m_lineHeight = 0;

    int h() const { return m_lineHeight; }
    int surfaceWidth() const { return m_surface->width(); }
    int surfaceHeight() const { return m_surface->height(); }
    double yb() const { return surfaceHeight() - 4 * h() - 10; }
    int widthOf(const QString &text) const { return m_metrics->horizontalAdvance(text); }

    void paint()
    {
        m_device->clear();
        QPainter painter(m_device.get());
        m_overlay->paint(&painter, Matrix4x4(), 1);
    }
    const support::PaintedText *text(const QString &text) const { return m_device->find(text); }
    // The text ends 10 pixels from the right edge on the base line y.
    void verifyRight(const QString &what, double y)
    {
        const support::PaintedText *painted = text(what);
        QVERIFY2(painted, qPrintable(what));
        QCOMPARE(painted->position, QPointF(surfaceWidth() - widthOf(what) - 10, y));
    }

private Q_SLOTS:
    void init()
    {
        m_surface = std::make_unique<QWidget>();
        m_surface->resize(500, 400);
        m_renderer = std::make_unique<Renderer>();
        m_renderer->setWidget(m_surface.get());
        m_overlay = std::make_unique<TextOverlay>(m_renderer.get(), nullptr);
        m_overlay->setTextColor(QColor(Qt::white));
        m_device = std::make_unique<support::RecordingPaintDevice>(500, 400);
        QPainter painter(m_device.get());
        m_metrics = std::make_unique<QFontMetrics>(painter.fontMetrics());
        m_lineHeight = m_metrics->height();
    }
    void cleanup()
    {
        m_overlay.reset();
        m_renderer.reset();
        m_surface.reset();
    }

    void freshOverlay();
    void repeatKeepsItsCount();
    void progressBar_data();
    void progressBar();
    void keyboardLineMovesTheLinesBelow();
    void bottomLinesFollowTheSurfaceSize();
};

void TestTextOverlay::freshOverlay()
{
    paint();
    QCOMPARE(m_overlay->width(), 500);
    QCOMPARE(m_overlay->height(), 400);
    // The top block: seven empty lines keep their place above the tool line.
    const support::PaintedText *tool = text("Tool: 0, 0");
    QVERIFY(tool);
    QCOMPARE(tool->position, QPointF(10, h() + 10 + 7 * h()));
    QCOMPARE(tool->color, QColor(Qt::white));

    const support::PaintedText *x = text("X: 0.000 ... 0.000");
    QVERIFY(x);
    QCOMPARE(x->position, QPointF(10, yb()));
    QVERIFY(text("0.000 / 0.000 / 0.000"));

    verifyRight("Tasklist repeat: 0", surfaceHeight() - 10);
    verifyRight("00:00:00 / 00:00:00", yb());
    verifyRight("FPS: 0", int(3 * h() + yb()));
    verifyRight("Vertices: 0", int(2 * h() + yb()));
    QVERIFY(m_device->rects().isEmpty());
}

void TestTextOverlay::repeatKeepsItsCount()
{
    m_overlay->setRepeat(2, 5);
    m_overlay->setRepeat(3, -1);
    paint();
    verifyRight("Tasklist repeat: 3 of 5", surfaceHeight() - 10);

    m_overlay->setRepeat(1, 0);
    paint();
    verifyRight("Tasklist repeat: 1", surfaceHeight() - 10);
}

void TestTextOverlay::progressBar_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("last");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<qint64>("estimated");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<double>("filled");

    QTest::newRow("a quarter") << 50 << 200 << qint64(1000) << qint64(4000) << "25%" << 0.25;
    QTest::newRow("not started") << -1 << 200 << qint64(1000) << qint64(4000) << "0%" << 0.0;
    QTest::newRow("past the end") << 300 << 200 << qint64(1000) << qint64(4000) << "100%" << 1.0;
    // A one-line program: its last line is its first.
    QTest::newRow("one line done") << 0 << 0 << qint64(1000) << qint64(4000) << "100%" << 1.0;
    QTest::newRow("one line to do") << -1 << 0 << qint64(1000) << qint64(4000) << "0%" << 0.0;
    QTest::newRow("no estimate") << 50 << 200 << qint64(1000) << qint64(0) << "" << -1.0;
    QTest::newRow("no elapsed time") << 50 << 200 << qint64(0) << qint64(4000) << "" << -1.0;
}

void TestTextOverlay::progressBar()
{
    QFETCH(int, done);
    QFETCH(int, last);
    QFETCH(qint64, elapsed);
    QFETCH(qint64, estimated);
    QFETCH(QString, percent);
    QFETCH(double, filled);

    m_overlay->setLastLine(last);
    m_overlay->setDoneLine(done);
    m_overlay->setElapsed(elapsed);
    m_overlay->setEstimated(estimated);
    paint();
    const QString time = m_overlay->elapsedText() + " / " + "00:00:04";
    if (filled < 0) {
        QVERIFY(m_device->rects().isEmpty());
        return;
    }
    // Above the time text, as wide as it, ending 10 pixels from the edge.
    const double y = yb() - 2 * h();
    verifyRight(percent, int(y));
    const int width = widthOf(time);
    const QRect outline(surfaceWidth() - width - 10, int(h() / 2 + y), width, h() / 2);
    QCOMPARE(m_device->rects().size(), 2);
    QCOMPARE(m_device->rects().at(0).rect, outline);
    QCOMPARE(m_device->rects().at(1).rect,
        QRect(outline.topLeft(), QSize(int(width * filled), outline.height())));
    QCOMPARE(m_device->rects().at(1).brush, Qt::SolidPattern);
}

void TestTextOverlay::keyboardLineMovesTheLinesBelow()
{
    m_overlay->setAnalogInputs({ 0.5, 12 });
    paint();
    QVERIFY(!text("Keyboard control: off"));
    const QPointF input = text("AIN1: 0.5 V")->position;
    QCOMPARE(input, QPointF(10, h() + 10 + 7 * h()));
    QCOMPARE(text("AIN2: 12 V")->position.y(), input.y() + h());
    QCOMPARE(text("Tool: 0, 0")->position.y(), input.y() + 2 * h());

    m_overlay->setKeyboardControlShown(true);
    paint();
    QCOMPARE(text("Keyboard control: off")->position, input);
    QCOMPARE(text("Keyboard control: off")->color, QColor(Qt::white));
    QCOMPARE(text("AIN1: 0.5 V")->position.y(), input.y() + h());
    QCOMPARE(text("Tool: 0, 0")->position.y(), input.y() + 3 * h());

    // On reads in red; the lines after it are in the text colour again.
    m_overlay->setKeyboardControlOn(true);
    paint();
    QCOMPARE(text("Keyboard control: on")->color, QColor(Qt::red));
    QCOMPARE(text("Tool: 0, 0")->color, QColor(Qt::white));

    m_overlay->setAnalogInputs({});
    QVERIFY(m_overlay->analogInputTexts().isEmpty());
}

void TestTextOverlay::bottomLinesFollowTheSurfaceSize()
{
    BoxDrawable box(Bounds::fromPoints(Vector3D(-1.5f, 2, 0), Vector3D(10, 20.25f, 3)));
    m_renderer->setDisplayedBounds(&box);
    m_surface->resize(640, 480);
    m_overlay->setBufferText("Buffer: 3 / 1 / 0");
    paint();
    verifyRight("Tasklist repeat: 0", 470);
    verifyRight("Buffer: 3 / 1 / 0", int(h() + yb()));
    QCOMPARE(text("X: -1.500 ... 10.000")->position, QPointF(10, yb()));
    QCOMPARE(text("Y: 2.000 ... 20.250")->position, QPointF(10, int(h() + yb())));
    QCOMPARE(text("Z: 0.000 ... 3.000")->position, QPointF(10, int(2 * h() + yb())));
    QCOMPARE(text("11.500 / 18.250 / 3.000")->position, QPointF(10, int(3 * h() + yb())));
}

QTEST_MAIN(TestTextOverlay)
#include "tst_textoverlay.moc"
