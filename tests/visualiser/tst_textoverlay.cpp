/*
 * Paints the text overlay into a device that keeps the texts and rectangles it receives, and
 * checks their places, their colours and which of them are left out. init() builds a hidden
 * surface, a renderer on it, the overlay and the device; a test sets values on the overlay, calls
 * paint() and looks the texts up with text() or verifyRight(). Expected places are computed from
 * the font metrics of that same kind of device, so they hold for whatever font is in use. The
 * overlay takes its size from the surface, and resize() keeps the device in step with it.
 */
#include "boxdrawable.h"
#include "recordingpaintdevice.h"
#include "visualiser/render/renderer.h"
#include "visualiser/scene/sceneview.h"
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
    // The overlay uses the renderer and the renderer uses the surface, so they are declared in
    // that order and cleanup() releases them in the opposite one.
    std::unique_ptr<Renderer> m_renderer;
    std::unique_ptr<TextOverlay> m_overlay;
    std::unique_ptr<support::RecordingPaintDevice> m_device;
    // Taken from a painter on the recording device, since the widget's own metrics could differ
    // and shift the expected places.
    std::unique_ptr<QFontMetrics> m_metrics;
    int m_lineHeight = 0;

    int h() const { return m_lineHeight; }
    int surfaceWidth() const { return m_surface->width(); }
    int surfaceHeight() const { return m_surface->height(); }
    // The base line of a bottom row, counted up from the one on the margin.
    int row(int r) const { return surfaceHeight() - 10 - r * h(); }
    // The base line of a line of the top block.
    int topLine(int i) const { return 10 + m_metrics->ascent() + i * h(); }
    int widthOf(const QString &text) const { return m_metrics->horizontalAdvance(text); }
    // Where a painted text stands.
    QRect rectOf(const support::PaintedText &text) const
    {
        // A text is placed by its base line but a rectangle by its top left corner, so the ascent
        // is taken off y.
        return QRect(int(text.position.x()), int(text.position.y()) - m_metrics->ascent(),
            widthOf(text.text), m_metrics->ascent() + m_metrics->descent());
    }
    void resize(int width, int height)
    {
        m_surface->resize(width, height);
        // The device is replaced and not resized, so no painter may be open on the old one at this
        // point.
        m_device = std::make_unique<support::RecordingPaintDevice>(width, height);
    }

    void paint()
    {
        // Only the latest paint is kept, so counts and lookups refer to a single frame. A pointer
        // from text() must not be used after the next call.
        m_device->clear();
        QPainter painter(m_device.get());
        m_overlay->paint(&painter, Matrix4x4(), 1);
    }
    // Gives null if the text was not painted, which keyboardLineMovesTheLinesBelow() uses to check
    // that a line is absent.
    const support::PaintedText *text(const QString &text) const { return m_device->find(text); }
    // The text ends 10 pixels from the right edge on the base line y.
    void verifyRight(const QString &what, double y)
    {
        const support::PaintedText *painted = text(what);
        // A failed check in here returns from this helper alone, and the calling test goes on
        // after it.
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
        // This painter closes when init() returns, before the first paint() opens its own on the
        // same device.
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
    void toolPathNoticeEndsTheTopBlockInRed();
    void bottomLinesFollowTheSurfaceSize();
    void narrowBottomBlocksStack();
    void textsNeverOverlap_data();
    void textsNeverOverlap();
    void changesAskForAFrame();
};

void TestTextOverlay::freshOverlay()
{
    paint();
    // The test passes no size to the overlay, so it has to find it on the surface.
    QCOMPARE(m_overlay->width(), 500);
    QCOMPARE(m_overlay->height(), 400);
    // The top block: the empty status lines are left out, the tool line
    // comes first.
    const support::PaintedText *tool = text("Tool: 0, 0");
    QVERIFY(tool);
    QCOMPARE(tool->position, QPointF(10, topLine(0)));
    QCOMPARE(tool->color, QColor(Qt::white));
    // One line for the tool at the top, four for the extents at the bottom left and four at the
    // bottom right. The buffer text is still empty and takes no line.
    QCOMPARE(m_device->texts().size(), 1 + 4 + 4);

    const support::PaintedText *x = text("X: 0.000 ... 0.000");
    QVERIFY(x);
    QCOMPARE(x->position, QPointF(10, row(3)));
    // The lowest line on the left is the size along the three axes, with the ranges of X, Y and Z
    // above it.
    QCOMPARE(text("0.000 / 0.000 / 0.000")->position, QPointF(10, row(0)));

    verifyRight("Tasklist repeat: 0", surfaceHeight() - 10);
    verifyRight("FPS: 0", row(1));
    verifyRight("Vertices: 0", row(2));
    verifyRight("00:00:00 / 00:00:00", row(3));
    // The elapsed and estimated times are both zero, so there is no progress bar yet.
    QVERIFY(m_device->rects().isEmpty());
}

void TestTextOverlay::repeatKeepsItsCount()
{
    m_overlay->setRepeat(2, 5);
    // A total of -1 keeps the total set before, so this reads 3 of 5. The total of 0 further down
    // replaces it, and the "of" part is dropped.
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
    // The filled share of the bar from 0 to 1. A negative value marks the rows in which no bar may
    // be painted.
    QTest::addColumn<double>("filled");

    // 50 of 200 lines is a quarter. In the next two rows a done line of -1 means that none is
    // done, and 300 of 200 is held at 100%.
    QTest::newRow("a quarter") << 50 << 200 << qint64(1000) << qint64(4000) << "25%" << 0.25;
    QTest::newRow("not started") << -1 << 200 << qint64(1000) << qint64(4000) << "0%" << 0.0;
    QTest::newRow("past the end") << 300 << 200 << qint64(1000) << qint64(4000) << "100%" << 1.0;
    // A one-line program: its last line is its first.
    QTest::newRow("one line done") << 0 << 0 << qint64(1000) << qint64(4000) << "100%" << 1.0;
    QTest::newRow("one line to do") << -1 << 0 << qint64(1000) << qint64(4000) << "0%" << 0.0;
    // If either time is zero the bar is left out, whatever the line numbers say.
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
    // The estimate of 4000 ms reads as 00:00:04. The row without an estimate never uses this
    // string, as it returns just below.
    const QString time = m_overlay->elapsedText() + " / " + "00:00:04";
    if (filled < 0) {
        QVERIFY(m_device->rects().isEmpty());
        return;
    }
    // Above the time text (on the fourth row: no buffer line), as wide as it,
    // ending 10 pixels from the edge.
    verifyRight(time, row(3));
    // The percentage stands two rows above the time, and the bar lies between them. With a line
    // height of 20 on a surface of 400, the time is at 330, the percentage at 290 and the bar
    // reaches from 300 to 310.
    const int y = row(5);
    verifyRight(percent, y);
    const int width = widthOf(time);
    const QRect outline(surfaceWidth() - width - 10, h() / 2 + y, width, h() / 2);
    // Outline and fill are both painted, in this order, even at 0%, where the fill has no width.
    QCOMPARE(m_device->rects().size(), 2);
    QCOMPARE(m_device->rects().at(0).rect, outline);
    // The fill is cut down to whole pixels: a quarter of an outline 130 wide is 32.
    QCOMPARE(m_device->rects().at(1).rect,
        QRect(outline.topLeft(), QSize(int(width * filled), outline.height())));
    QCOMPARE(m_device->rects().at(1).brush, Qt::SolidPattern);
}

void TestTextOverlay::keyboardLineMovesTheLinesBelow()
{
    m_overlay->setAnalogInputs({ 0.5, 12 });
    paint();
    QVERIFY(!text("Keyboard control: off"));
    // The empty status lines above them are left out.
    const QPointF input = text("AIN1: 0.5 V")->position;
    QCOMPARE(input, QPointF(10, topLine(0)));
    QCOMPARE(text("AIN2: 12 V")->position.y(), input.y() + h());
    QCOMPARE(text("Tool: 0, 0")->position.y(), input.y() + 2 * h());

    // The keyboard line goes in above the analog inputs and pushes the lines after it down by one:
    // the tool moves from the third line to the fourth.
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

void TestTextOverlay::toolPathNoticeEndsTheTopBlockInRed()
{
    const QString notice = "Tool path incomplete: Program needs more than 3 pieces at line 4";
    // Twice the notice's width leaves it enough room to be painted in full, so that text() can
    // find it by its whole string.
    resize(2 * widthOf(notice), 400);
    m_overlay->setAnalogInputs({ 0.5 });
    m_overlay->setNoticeText(notice);
    paint();
    QCOMPARE(text("Tool: 0, 0")->position, QPointF(10, topLine(1)));
    QCOMPARE(text("Tool: 0, 0")->color, QColor(Qt::white));
    const support::PaintedText *painted = text(notice);
    QVERIFY(painted);
    QCOMPARE(painted->position, QPointF(10, topLine(2)));
    QCOMPARE(painted->color, QColor(Qt::red));

    m_overlay->setNoticeText(QString());
    paint();
    // An empty notice takes no line. The input and the tool remain at the top, with the two blocks
    // of four at the bottom.
    QCOMPARE(m_device->texts().size(), 2 + 4 + 4);
}

void TestTextOverlay::bottomLinesFollowTheSurfaceSize()
{
    BoxDrawable box(Bounds::fromPoints(Vector3D(-1.5f, 2, 0), Vector3D(10, 20.25f, 3)));
    m_renderer->setDisplayedBounds(&box);
    // Only the surface grows here and the device stays at 500 by 400, so the places below are
    // right only if they come from the surface.
    m_surface->resize(640, 480);
    m_overlay->setBufferText("Buffer: 3 / 1 / 0");
    paint();
    verifyRight("Tasklist repeat: 0", 470);
    verifyRight("FPS: 0", row(1));
    verifyRight("Vertices: 0", row(2));
    // The buffer line goes in above the vertex count and pushes the time from row 3 up to row 4.
    verifyRight("Buffer: 3 / 1 / 0", row(3));
    verifyRight("00:00:00 / 00:00:00", row(4));
    // Side by side with the right block, on the same rows.
    QCOMPARE(text("X: -1.500 ... 10.000")->position, QPointF(10, row(3)));
    QCOMPARE(text("Y: 2.000 ... 20.250")->position, QPointF(10, row(2)));
    QCOMPARE(text("Z: 0.000 ... 3.000")->position, QPointF(10, row(1)));
    // The size is the difference of the two corners: 10 - (-1.5) = 11.5 and 20.25 - 2 = 18.25.
    QCOMPARE(text("11.500 / 18.250 / 3.000")->position, QPointF(10, row(0)));
}

void TestTextOverlay::narrowBottomBlocksStack()
{
    BoxDrawable box(Bounds::fromPoints(Vector3D(-1000, -2000, -30), Vector3D(1000, 2000, 30)));
    m_renderer->setDisplayedBounds(&box);
    m_overlay->setBufferText("Buffer: 127 / 10 / 1000000");
    const QString extent = "X: -1000.000 ... 1000.000";
    const QString buffer = "Buffer: 127 / 10 / 1000000";
    // Exactly too narrow for both blocks side by side.
    resize(10 + widthOf("2000.000 / 4000.000 / 60.000") + 20 + widthOf(buffer) + 10 - 1, 400);
    paint();
    // The right block stands above the left one.
    QCOMPARE(text("2000.000 / 4000.000 / 60.000")->position.y(), row(0));
    QCOMPARE(text(extent)->position.y(), row(3));
    // The left block keeps rows 0 to 3, so the right one starts on row 4 and its five lines end
    // with the time on row 8.
    verifyRight("Tasklist repeat: 0", row(4));
    verifyRight(buffer, row(7));
    verifyRight("00:00:00 / 00:00:00", row(8));

    // One more pixel is just enough, and the right block comes back down to row 0 beside the left
    // one.
    resize(surfaceWidth() + 1, 400);
    paint();
    QCOMPARE(text(extent)->position.y(), row(3));
    verifyRight("Tasklist repeat: 0", row(0));
}

void TestTextOverlay::textsNeverOverlap_data()
{
    QTest::addColumn<QSize>("size");
    // The size of the area at the top right that texts have to stay out of.
    QTest::addColumn<QSize>("corner");
    // True where the surface has room for all lines. In the other rows some may be dropped, so
    // their number is not checked.
    QTest::addColumn<bool>("everything");
    const QSize buttons(122, 122);
    QTest::newRow("320 x 240") << QSize(320, 240) << buttons << false;
    QTest::newRow("320 x 240, no buttons") << QSize(320, 240) << QSize() << false;
    QTest::newRow("480 x 240") << QSize(480, 240) << buttons << false;
    QTest::newRow("320 x 600") << QSize(320, 600) << buttons << true;
    QTest::newRow("640 x 480") << QSize(640, 480) << buttons << true;
    QTest::newRow("portrait view") << QSize(760, 560) << buttons << true;
    QTest::newRow("landscape view") << QSize(700, 440) << buttons << true;
    QTest::newRow("1920 x 1080") << QSize(1920, 1080) << buttons << true;
}

void TestTextOverlay::textsNeverOverlap()
{
    QFETCH(QSize, size);
    QFETCH(QSize, corner);
    QFETCH(bool, everything);
    BoxDrawable box(
        Bounds::fromPoints(Vector3D(-1234.5f, -250, -30.25f), Vector3D(1234.5f, 250, 0)));
    // From here on the values that can show a line are filled in, so that the layout is at its
    // fullest.
    m_renderer->setDisplayedBounds(&box);
    m_overlay->setReservedCorner(corner);
    m_overlay->setParserStateText("[GC:G0 G54 G17 G21 G90 G94 M5 M9 T0 F0 S0]");
    m_overlay->setFeedText("Feed rate: 1500 mm/min");
    m_overlay->setSpindleText("Spindle: 12000 rpm");
    m_overlay->setInputsText("Inputs: X Y Z P D H R S");
    m_overlay->setOutputsText("Outputs:  M7 M8");
    m_overlay->setExtBoardInputsText("Ex.inputs: 1 2 3");
    m_overlay->setExtBoardOutputsText("Ex.outputs: 4 5");
    m_overlay->setKeyboardControlShown(true);
    m_overlay->setKeyboardControlOn(true);
    m_overlay->setAnalogInputs({ 0.5, 12, 3.25, 10 });
    m_overlay->setTool({ 12, 3 });
    m_overlay->setNoticeText("Tool path incomplete: Program needs more than 4000000 pieces at "
                             "line 1");
    m_overlay->setBufferText("Buffer: 127 / 10 / 1000000");
    m_overlay->setRepeat(3, 5);
    m_overlay->setLastLine(200);
    m_overlay->setDoneLine(50);
    // Both times must be set for the bar to appear. These are one hour estimated and 20 minutes
    // elapsed, in milliseconds.
    m_overlay->setEstimated(3600000);
    m_overlay->setElapsed(1200000);
    resize(size.width(), size.height());
    paint();

    const QRect surface(QPoint(0, 0), size);
    const QRect reserved(size.width() - corner.width(), 0, corner.width(), corner.height());
    // Texts go in first and rectangles after them, so the bar's outline and fill are the last two
    // entries. The exception in the inner loop relies on this order.
    QList<QRect> taken;
    for (const support::PaintedText &painted : m_device->texts())
        taken << rectOf(painted);
    for (const support::PaintedRect &painted : m_device->rects())
        taken << painted.rect;
    for (int i = 0; i < taken.size(); ++i) {
        const QRect &rect = taken.at(i);
        // The number in a failure message is an index into this list: texts in the order of
        // painting, then rectangles.
        QVERIFY2(surface.contains(rect), qPrintable(QString::number(i)));
        QVERIFY2(!rect.intersects(reserved), qPrintable(QString::number(i)));
        // Starting at i + 1 checks each pair once and never a rectangle against itself.
        for (int j = i + 1; j < taken.size(); ++j) {
            // The bar's fill lies inside its outline.
            if (j == taken.size() - 1 && i == taken.size() - 2)
                continue;
            QVERIFY2(!rect.intersects(taken.at(j)),
                qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
        }
    }
    // 7 status lines, keyboard, 4 inputs, tool, tool path notice; 4 extent
    // lines; percentage, time, buffer, vertices, frame rate, repeat.
    if (everything)
        QCOMPARE(m_device->texts().size(), 14 + 4 + 6);
    // The lines that stand first are the last to go.
    QVERIFY(m_device->find("Tasklist repeat: 3 of 5"));
    // The size of the box set above: 2 * 1234.5 = 2469, 2 * 250 = 500 and 0 - (-30.25) = 30.25.
    QVERIFY(m_device->find("2469.000 / 500.000 / 30.250"));
    // The top block, where any of it is left, starts on the top margin with
    // its first line, elided or not.
    const support::PaintedText *first = nullptr;
    for (const support::PaintedText &painted : m_device->texts()) {
        if (painted.text.startsWith("[GC"))
            first = &painted;
    }
    // Where space is short the top block may be gone altogether, so its first line is required
    // only in the rows that show everything.
    QVERIFY(first || !everything);
    if (first)
        QCOMPARE(first->position.y(), double(topLine(0)));
}

void TestTextOverlay::changesAskForAFrame()
{
    // Of the overlay only: the scene under it is unchanged.
    struct CountingView : SceneView
    {
        void requestFrame() override { ++sceneRequests; }
        void requestOverlayFrame() override { ++requests; }
        int vertexBudget() const override { return -1; }
        int sceneRequests = 0;
        int requests = 0;
    } view;
    m_overlay->setView(&view);
    // These five calls set what the overlay already holds, so none of them may ask for a frame.
    // The repeat count starts at 0, and the inputs and the notice start empty.
    m_overlay->setFeedText(m_overlay->feedText());
    m_overlay->setTool(m_overlay->tool());
    m_overlay->setAnalogInputs({});
    m_overlay->setRepeat(0, -1);
    m_overlay->setNoticeText(QString());
    QCOMPARE(view.requests, 0);
    m_overlay->setFeedText("Feed rate: 10 mm/min");
    m_overlay->setAnalogInputs({ 1 });
    m_overlay->setRepeat(1, -1);
    m_overlay->setReservedCorner(QSize(10, 10));
    m_overlay->setNoticeText("Tool path incomplete");
    // One request for each of the five changes above.
    QCOMPARE(view.requests, 5);
    QCOMPARE(view.sceneRequests, 0);
}

QTEST_MAIN(TestTextOverlay)
#include "tst_textoverlay.moc"
