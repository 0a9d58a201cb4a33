/*
 * Builds the visualiser widget with a bench and a fake controller and checks its buttons, its
 * OpenGL surface, its style and the picture it draws. One connected bench serves the whole run; a
 * test changes the settings, then makes a widget and hands it the services through setUpWidget().
 * That step creates the renderer, the scene and the overlay and moves the buttons onto the
 * surface, so settings that choose the surface have to be written before it. The tests then click
 * buttons, resize the widget or apply settings, and read the result from the child objects or the
 * frame buffer.
 */
#include "gui/guihelpers.h"
#include "services/controlbench.h"
#include "visualiser/mainscene/mainscene.h"
#include "visualiser/render/renderer.h"
#include "visualiser/widget/textoverlay.h"
#include "visualiser/widget/visualizerwidget.h"

#include <QGLWidget>
#include <QOpenGLWidget>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Object names, as the buttons are looked up by name. A name missing in the form makes the lookup
// give null.
const QStringList buttonNames { "cmdIsometric", "cmdTop", "cmdFront", "cmdLeft", "cmdFit",
    "cmdFitModel", "cmdPerspective" };

// The three colours of the buttons' style sheet: border, accent, background.
QList<QColor> styleColours(const QString &sheet)
{
    QList<QColor> colours;
    // Matches six lower-case hex digits and keeps order and repeats, so a colour used twice in the
    // sheet is listed twice. Colours written in another form are passed over.
    QRegularExpressionMatchIterator it = QRegularExpression("#[0-9a-f]{6}").globalMatch(sheet);
    while (it.hasNext())
        colours << QColor(it.next().captured(0));
    return colours;
}

// Whether the icon's opaque pixels are light: the images are dark, so light
// ones were inverted.
bool lightIcon(const QIcon &icon)
{
    // Converted to a format with an alpha channel, so that the transparent ground around the
    // drawing can be told from its strokes.
    const QImage image = icon.pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
    int light = 0;
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Pixels less than half opaque are skipped; soft edges and the empty ground would
            // otherwise distort the count.
            if (c.alpha() < 128)
                continue;
            (c.value() >= 128 ? light : dark)++;
        }
    }
    // Decided by majority. A tie, or an icon with no opaque pixel, counts as dark.
    return light > dark;
}

// Copies the 16 values, so a projection saved before a change can be compared with the one after
// it.
QList<float> entries(const Matrix4x4 &m) { return QList<float>(m.data(), m.data() + 16); }

} // namespace

// The visualiser widget on a real GL surface, against the fake controller.
class TestVisualizerWidget : public QObject
{
    Q_OBJECT

    std::unique_ptr<ControlBench> m_bench;
    // Declared after the bench whose services it uses, so it is destroyed first.
    std::unique_ptr<VisualizerWidget> m_widget;

    // Searched for at each call, since the renderer comes with the set-up; null before that.
    Renderer *renderer() const { return m_widget->findChild<Renderer *>(); }
    // The search covers the whole tree below the widget, so it finds a button both in the bare
    // form and after it has moved to the surface.
    QToolButton *button(const QString &name) const
    {
        return m_widget->findChild<QToolButton *>(name);
    }
    // The surface is found as the parent of a button. That holds after the set-up; before it, the
    // parent is the widget itself.
    QWidget *surface() const { return button(QStringLiteral("cmdTop"))->parentWidget(); }
    void setColour(const QString &name, const QString &value)
    {
        // The colours are stored as one map value, so the map is read, changed and written back
        // whole to keep the other entries.
        QMap<QString, QString> colours = m_bench->settings.Colors.value();
        colours.insert(name, value);
        m_bench->settings.Colors.setValue(colours);
    }
    void setUpWidget()
    {
        m_widget = std::make_unique<VisualizerWidget>();
        // From here on the widget has its services, and the renderer and the surface exist.
        m_bench->hand(m_widget.get());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_bench = std::make_unique<ControlBench>();
        QVERIFY(m_bench->start());
        // Connected once for the run; the tests below change program settings, not the link.
        QVERIFY(m_bench->connectBoard(
            { "$23=0", "$32=0", "$130=300.000", "$131=200.000", "$132=50.000" }));
    }
    void cleanupTestCase() { m_bench.reset(); }
    // Runs before each test and data row, so a colour or surface type set by one does not reach
    // the next.
    void init() { m_bench->settings.reset(); }
    void cleanup() { m_widget.reset(); }

    void formBeforeSetUp();
    void setUpBuildsTheView_data();
    void setUpBuildsTheView();
    void buttonsStayTopRight();
    void buttonStyleFollowsTheBackground_data();
    void buttonStyleFollowsTheBackground();
    void perspectiveFollowsTheState();
    void framebufferShowsTheBackground_data();
    void framebufferShowsTheBackground();
};

void TestVisualizerWidget::formBeforeSetUp()
{
    // Made without setUpWidget(), so the widget has no services and is just the form.
    m_widget = std::make_unique<VisualizerWidget>();
    QCOMPARE(m_widget->objectName(), QStringLiteral("VisualizerWidget"));
    for (const QString &name : buttonNames) {
        QToolButton *b = button(name);
        QVERIFY2(b, qPrintable(name));
        // Before the set-up the buttons are direct children of the widget; setUpBuildsTheView()
        // checks that they move.
        QCOMPARE(b->parent(), m_widget.get());
        QCOMPARE(b->isCheckable(), name == QLatin1String("cmdPerspective"));
        QCOMPARE(b->property("class").toString(), QStringLiteral("btn-floating"));
        QCOMPARE(b->iconSize(), QSize(20, 20));
    }
    QCOMPARE(button("cmdFit")->toolTip(), QStringLiteral("Fit machine bounds"));
    QVERIFY(!renderer());

    // Shown and hidden before the set-up: nothing to repaint, and no object
    // is a view button yet.
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    m_widget->hide();
    QObject orphan;
    QVERIFY(!m_widget->isViewButton(&orphan));
    // The button exists in the form but is not registered as a view button, so the answer has to
    // be no. Null has to be accepted as well.
    QVERIFY(!m_widget->isViewButton(button("cmdTop")));
    QVERIFY(!m_widget->isViewButton(nullptr));
    // The forwarders wait for the set-up too.
    m_widget->setParserStateText(QStringLiteral("[GC:G0]"));
    // These calls have no result to compare: the test passes when they return while there is no
    // renderer or overlay to forward to.
    m_widget->setKeyboardControl(true);
    m_widget->setDrawnLine(3);
    m_widget->applySettings();
}

void TestVisualizerWidget::setUpBuildsTheView_data()
{
    QTest::addColumn<bool>("deprecated");
    QTest::newRow("QGLWidget") << true;
    QTest::newRow("QOpenGLWidget") << false;
}

void TestVisualizerWidget::setUpBuildsTheView()
{
    QFETCH(bool, deprecated);
    // Written before the set-up, because the kind of surface is chosen there.
    m_bench->settings.useDeprecatedGLWidget.setValue(deprecated);
    setUpWidget();

    QVERIFY(renderer());
    auto *scene = m_widget->findChild<MainScene *>();
    auto *overlay = m_widget->findChild<TextOverlay *>();
    // The order counts: the scene is registered before the overlay.
    QCOMPARE(renderer()->drawables(), (QList<ADrawable *> { scene, overlay }));
    // The focus checks below pick children by position, so the number of children is fixed first.
    QCOMPARE(scene->children().size(), 5);

    QWidget *glSurface = surface();
    // The two surface classes are not related, so one cast succeeds and the other gives null.
    // Checking both pins down the exact kind in either row.
    QCOMPARE(qobject_cast<QGLWidget *>(glSurface) != nullptr, deprecated);
    QCOMPARE(qobject_cast<QOpenGLWidget *>(glSurface) != nullptr, !deprecated);
    QCOMPARE(glSurface->parent(), m_widget.get());
    for (const QString &name : buttonNames) {
        QCOMPARE(button(name)->parentWidget(), glSurface);
        QVERIFY(m_widget->isViewButton(button(name)));
    }
    QObject orphan;
    QVERIFY(!m_widget->isViewButton(&orphan));
    // The surface holds the buttons but must not be taken for one.
    QVERIFY(!m_widget->isViewButton(glSurface));

    m_widget->setParserStateText(QStringLiteral("[GC:G0 G54]"));
    QCOMPARE(overlay->parserStateText(), QStringLiteral("[GC:G0 G54]"));
    // Off: the line stays while the status is known, and reads off.
    m_widget->setKeyboardControl(false);
    QVERIFY(!overlay->isKeyboardControlOn());
    QVERIFY(overlay->isKeyboardControlShown());
    m_widget->setKeyboardControl(true);
    QVERIFY(overlay->isKeyboardControlOn());
    QVERIFY(overlay->isKeyboardControlShown());

    // The buttons reach the scene and the renderer.
    QSignalSpy focus(scene, &MainScene::focusChanged);
    button("cmdFit")->click();
    button("cmdFitModel")->click();
    // click() emits at once, so both signals are already recorded without waiting.
    QCOMPARE(focus.size(), 2);
    // Fitting the machine bounds focuses the scene's second child, and fitting the model the
    // fourth.
    QCOMPARE(focus.at(0).at(0).value<ADrawable *>(), scene->children().at(1));
    QCOMPARE(focus.at(1).at(0).value<ADrawable *>(), scene->children().at(3));

    // The repeat grid's passes reach the overlay.
    Q_EMIT scene->taskListIteration(2, 5);
    // The signal is emitted by hand with 2 and 5, and the overlay has to take them as pass and
    // count in that order.
    QCOMPARE(overlay->repeatIteration(), 2);
    QCOMPARE(overlay->repeatCount(), 5);
}

void TestVisualizerWidget::buttonsStayTopRight()
{
    m_bench->settings.useDeprecatedGLWidget.setValue(false);
    setUpWidget();
    m_widget->resize(400, 300);
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));

    // The first size is the one already set; the second is a real resize, after which the buttons
    // have to move with the right edge.
    for (const QSize &size : { QSize(400, 300), QSize(620, 410) }) {
        m_widget->resize(size);
        // Waits until the resize has reached the renderer before the button positions are read.
        QTRY_COMPARE(renderer()->width(), size.width());
        const QRect iso = button("cmdIsometric")->geometry();
        // QRect::right() is the last pixel inside the rectangle. At a width of 400 it has to be
        // 391, which leaves the columns 392 to 399 free.
        QTRY_COMPARE(button("cmdIsometric")->geometry().right(), size.width() - 1 - 8);
        QCOMPARE(iso.top(), 8);
        QVERIFY(iso.width() >= 30 && iso.height() >= 30);
        const auto rightOf = [this](const char *name) { return button(name)->geometry().right(); };
        const auto leftOf = [this](const char *name) { return button(name)->geometry().left(); };
        const auto topOf = [this](const char *name) { return button(name)->geometry().top(); };
        // Rows from the right: isometric, top, perspective; left, front;
        // fit, fit model; 8 pixels apart.
        QCOMPARE(rightOf("cmdTop"), leftOf("cmdIsometric") - 9);
        QCOMPARE(rightOf("cmdPerspective"), leftOf("cmdTop") - 9);
        QCOMPARE(topOf("cmdTop"), 8);
        QCOMPARE(topOf("cmdPerspective"), 8);
        QCOMPARE(rightOf("cmdLeft"), size.width() - 9);
        // The next row starts 8 below the last pixel row of the one above: a bottom of 37 gives a
        // top of 45.
        QCOMPARE(topOf("cmdLeft"), iso.bottom() + 8);
        QCOMPARE(rightOf("cmdFront"), leftOf("cmdLeft") - 9);
        QCOMPARE(topOf("cmdFront"), topOf("cmdLeft"));
        QCOMPARE(rightOf("cmdFit"), size.width() - 9);
        QCOMPARE(topOf("cmdFit"), button("cmdLeft")->geometry().bottom() + 8);
        QCOMPARE(rightOf("cmdFitModel"), leftOf("cmdFit") - 9);
        // isVisible() also depends on the parents, so this holds only because the widget was shown
        // first.
        for (const QString &name : buttonNames)
            QVERIFY2(button(name)->isVisible(), qPrintable(name));
    }
}

void TestVisualizerWidget::buttonStyleFollowsTheBackground_data()
{
    QTest::addColumn<QString>("background");
    QTest::addColumn<int>("border");
    QTest::addColumn<int>("accent");
    QTest::addColumn<bool>("inverted");
    // The brightest channel is 3b, or 59, so the border is 59 + 40 = 99 and the accent 59 + 80 =
    // 139. On the light background, with a value of 240, the same steps go down to 200 and 160.
    QTest::newRow("dark default") << "#31363b" << 99 << 139 << true;
    QTest::newRow("light") << "#f0e0d0" << 200 << 160 << false;
    // Read as value 0.
    QTest::newRow("missing") << QString() << 40 << 80 << true;
}

void TestVisualizerWidget::buttonStyleFollowsTheBackground()
{
    QFETCH(QString, background);
    QFETCH(int, border);
    QFETCH(int, accent);
    QFETCH(bool, inverted);

    // An empty name stands for a colour missing from the map, so the key is removed and no empty
    // text is stored.
    if (background.isEmpty()) {
        QMap<QString, QString> colours = m_bench->settings.Colors.value();
        colours.remove(QStringLiteral("VisualizerBackground"));
        m_bench->settings.Colors.setValue(colours);
    } else {
        setColour(QStringLiteral("VisualizerBackground"), background);
    }
    setUpWidget();
    m_widget->applySettings();

    const QList<QColor> colours = styleColours(surface()->styleSheet());
    // Border, background, then the accent of hover and checked.
    QCOMPARE(colours.size(), 4);
    // Border and accent are compared by brightness alone, the background by its full colour. A
    // missing background has to show up as black.
    QCOMPARE(colours.at(0).value(), border);
    QCOMPARE(colours.at(1).name(), background.isEmpty() ? QStringLiteral("#000000") : background);
    QCOMPARE(colours.at(2).value(), accent);
    QCOMPARE(colours.at(3), colours.at(2));
    for (const QString &name : buttonNames)
        QVERIFY2(lightIcon(button(name)->icon()) == inverted, qPrintable(name));
    // The fit buttons show their own images once the settings are applied,
    // not those of the form.
    const auto image = [](const QIcon &icon) { return icon.pixmap(64, 64).toImage(); };
    // Builds the expected image with the same inversion helper and size, so the two images can be
    // compared pixel by pixel.
    const auto expected = [&](const char *file) {
        const QIcon icon { QLatin1String(file) };
        return image(inverted ? invertIcon(icon) : icon);
    };
    QCOMPARE(image(button("cmdFit")->icon()), expected(":/images/fit.png"));
    QCOMPARE(image(button("cmdFitModel")->icon()), expected(":/images/fit-model.png"));
}

void TestVisualizerWidget::perspectiveFollowsTheState()
{
    setUpWidget();
    QToolButton *perspective = button("cmdPerspective");
    // Set to off before init(), so that the projection saved below is the one without perspective.
    m_bench->settings.perspective.setValue(false);
    m_widget->init(&m_bench->settings);
    const QList<float> flat = entries(renderer()->projection());
    // In place before load(), to show that loading an unchanged state does not toggle the button.
    QSignalSpy toggled(perspective, &QToolButton::toggled);
    m_widget->load();
    QVERIFY(!perspective->isChecked());
    QCOMPARE(toggled.size(), 0);
    QCOMPARE(entries(renderer()->projection()), flat);

    m_bench->settings.perspective.setValue(true);
    m_widget->load();
    QVERIFY(perspective->isChecked());
    // Loading has to change the projection as well as the button.
    QVERIFY(entries(renderer()->projection()) != flat);

    // Back to the state: only a change is written.
    QSignalSpy changed(m_bench->settings.perspective.events(), &AttrEvents::changed);
    m_widget->save();
    QCOMPARE(changed.size(), 0);
    perspective->click();
    // The click changes the view at once, while the setting waits for save().
    QCOMPARE(entries(renderer()->projection()), flat);
    m_widget->save();
    QCOMPARE(changed.size(), 1);
    QVERIFY(!m_bench->settings.perspective.value());
}

void TestVisualizerWidget::framebufferShowsTheBackground_data()
{
    QTest::addColumn<bool>("deprecated");
    QTest::newRow("QGLWidget") << true;
    QTest::newRow("QOpenGLWidget") << false;
}

void TestVisualizerWidget::framebufferShowsTheBackground()
{
    QFETCH(bool, deprecated);
    m_bench->settings.useDeprecatedGLWidget.setValue(deprecated);
    // Written before the set-up and applied after it, so the first frame can already have this
    // background.
    setColour(QStringLiteral("VisualizerBackground"), QStringLiteral("#31363b"));
    setUpWidget();
    m_widget->applySettings();
    m_widget->resize(320, 240);
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    // OpenGL is initialised once the widget is on screen, so this is waited for. A frame rate
    // above zero then shows that frames have been drawn before one is grabbed.
    QTRY_VERIFY(renderer()->isInitialized());
    QTRY_VERIFY(renderer()->fps() > 0);

    QImage frame;
    // The two surface classes share no grab method, so the frame is read through whichever class
    // the surface has.
    if (auto *gl = qobject_cast<QGLWidget *>(surface()))
        frame = gl->grabFrameBuffer();
    else
        frame = qobject_cast<QOpenGLWidget *>(surface())->grabFramebuffer();
    // Holds when one device pixel stands for one logical pixel.
    QCOMPARE(frame.size(), QSize(320, 240));
    // Below the buttons, left of the lowest text line.
    const QColor corner = frame.pixelColor(frame.width() - 2, frame.height() - 2);
    QCOMPARE(corner.name(), QStringLiteral("#31363b"));
}

// QTEST_MAIN creates the application object that widgets need before they can be built.
QTEST_MAIN(TestVisualizerWidget)
#include "tst_visualizerwidget.moc"
