/*
 * Assembles the 3D view: a renderer, the scene and the text overlay it draws, the OpenGL widget it
 * draws in, and the status lines that feed the overlay. The constructor makes only the form; the
 * rest comes into being in the implementation's onInitDone, which is why the public methods test
 * for null and drop calls that arrive earlier. View buttons and outside calls are passed on to the
 * scene or the renderer. The buttons lie on the image itself, outside any layout, so placeButtons
 * has to position them and tell the overlay which corner they take.
 */
#include "visualizerwidget.h"

#include "controller/status/cncstatus.h"
#include "gui/guihelpers.h"
#include "machine/imainexecutor.h"
#include "settings/mainsettings.h"
#include "textoverlay.h"
#include "ui_visualizerwidget.h"
#include "visualiser/mainscene/mainscene.h"
#include "visualiser/render/glwidgets.h"
#include "visualiser/render/renderer.h"
#include "visualizerstatuslines.h"

#include <QColor>
#include <QIcon>

// Q_INIT_RESOURCE declares its function where it stands, which must be the
// global namespace.
static void initVisualizerImages() { Q_INIT_RESOURCE(visualizer_images); }

namespace {

// In pixels, used both between buttons and towards the edges of the image.
constexpr int buttonGap = 8;

void registerVisualizerImages()
{
    // The static's initialiser runs once per process, however many widgets are made; the comma
    // expression merely gives it a value to store.
    static const bool registered = (initVisualizerImages(), true);
    Q_UNUSED(registered)
}

// A text that Qt cannot read as a colour gives an invalid QColor, not an error.
QColor themeColour(const MainSettings *settings, const char *name)
{
    QColor colour;
    colour.setNamedColor(settings->colour(QLatin1String(name)));
    return colour;
}

} // namespace

// Holds everything behind the widget. Apart from ui and owner the pointers are null until
// onInitDone, and deleting them in that state is harmless.
class VisualizerWidget::VisualizerWidgetImpl : public QObject, public MainProviderInheritable
{
public:
    explicit VisualizerWidgetImpl(VisualizerWidget *widget)
        : ui(new Ui::VisualizerWidget)
        , owner(widget)
    { }
    ~VisualizerWidgetImpl() override
    {
        // Before the renderer that draws it and the overlay it reports to.
        delete statusLines;
        delete scene;
        // Frees only the struct of pointers; the child widgets belong to their Qt parents.
        delete ui;
    }

    void onInitDone() override;
    void applySettings();
    void placeButtons();

    // The buttons that are moved onto the image. A new one also needs a place in placeButtons and
    // an icon in applySettings.
    QList<QToolButton *> buttons() const
    {
        return { ui->cmdFit, ui->cmdFitModel, ui->cmdIsometric, ui->cmdTop, ui->cmdFront,
            ui->cmdLeft, ui->cmdPerspective };
    }

    Ui::VisualizerWidget *ui;
    QWidget *glWidget = nullptr;
    VisualizerWidget *owner;
    Renderer *renderer = nullptr;
    MainScene *scene = nullptr;
    TextOverlay *overlay = nullptr;
    VisualizerStatusLines *statusLines = nullptr;
};

void VisualizerWidget::VisualizerWidgetImpl::onInitDone()
{
    renderer = new Renderer(owner);
    scene = new MainScene(owner);
    overlay = new TextOverlay(renderer, owner);

    // placeButtons reads the renderer and writes to the overlay, so both must exist before a
    // resize can arrive.
    connect(renderer, &Renderer::resizedGL, this, [this] { placeButtons(); });
    connect(scene, &MainScene::focusChanged, renderer, &Renderer::fitDrawable);
    connect(scene, &MainScene::taskListIteration, this,
        [this](int iteration, int count) { overlay->setRepeat(iteration, count); });
    connect(scene, &MainScene::activeProgramDrawableChanged, this,
        [this](ADrawable *drawable) { renderer->setDisplayedBounds(drawable); });

    // Comes after the connections, so that whatever the scene emits while it initialises is
    // received.
    initChild(scene);

    // The widget class is chosen once, here; a later change of the setting does not swap it.
    // Without settings the OpenGLWidget is used.
    const MainSettings *settings = mainSettings();
    if (settings && settings->useDeprecatedGLWidget.value())
        glWidget = new GLWidget(renderer, owner);
    else
        glWidget = new OpenGLWidget(renderer, owner);
    renderer->setWidget(glWidget);
    ui->verticalLayout->addWidget(glWidget);

    // Off the layout and onto the image. Never laid out again, so they take
    // their size here.
    for (QToolButton *button : buttons()) {
        // isViewButton recognises the buttons by this parent, and the style sheet set on the image
        // widget reaches them through it.
        button->setParent(glWidget);
        button->resize(button->sizeHint().expandedTo(button->minimumSize()));
    }
    placeButtons();

    statusLines = new VisualizerStatusLines(overlay, this);
    initChild(statusLines);

    renderer->addDrawable(scene);
    renderer->addDrawable(overlay);

    // While a job streams the view draws what it can in a busy frame's time.
    if (IMainExecutor *executor = mainExecutor()) {
        connect(executor->events(), &MainExecutorEvents::executionStarted, this,
            [this] { renderer->setStreaming(true); });
        connect(executor->events(), &MainExecutorEvents::executionDone, this,
            [this] { renderer->setStreaming(false); });
        // The signals tell only of changes, so a job already running at set-up is picked up here.
        renderer->setStreaming(executor->isExecuting());
    }

    scene->focusPrograms();
    renderer->setTopView();
    // Likewise for an executor that was there before mainExecutorChanged was connected.
    statusLines->attachExecutor();
}

// Lays the buttons out from the top right corner, each from one already moved, so the order of the
// calls matters. With a width of 800 and buttons of 24 by 24, the right column is at x = 768 and
// the next at 736; the rows are at y = 8, 39 and 70, and the perspective button is at x = 704. The
// reserved corner is then 96 wide and 102 high.
void VisualizerWidget::VisualizerWidgetImpl::placeButtons()
{
    const int w = renderer->width();
    // The last pixel row inside the button, not the first one below it, hence the + 1 in the
    // reserved height.
    const auto bottom = [](const QWidget *b) { return b->y() + b->height() - 1; };
    const auto leftOf = [](const QWidget *b, int width) { return b->x() - width - buttonGap; };
    // One width serves for all columns, so the buttons are expected to be equally wide.
    const int width = ui->cmdIsometric->width();
    const int right = w - width - buttonGap;

    ui->cmdIsometric->move(right, buttonGap);
    ui->cmdTop->move(leftOf(ui->cmdIsometric, width), buttonGap);
    ui->cmdLeft->move(right, bottom(ui->cmdIsometric) + buttonGap);
    ui->cmdFront->move(leftOf(ui->cmdLeft, width), bottom(ui->cmdIsometric) + buttonGap);
    ui->cmdFit->move(right, bottom(ui->cmdLeft) + buttonGap);
    ui->cmdFitModel->move(leftOf(ui->cmdFit, width), bottom(ui->cmdLeft) + buttonGap);
    ui->cmdPerspective->move(leftOf(ui->cmdTop, width), buttonGap);
    // The overlay keeps its texts out of the buttons' corner.
    overlay->setReservedCorner(
        QSize(w - ui->cmdPerspective->x(), bottom(ui->cmdFit) + 1 + buttonGap));
}

void VisualizerWidget::VisualizerWidgetImpl::applySettings()
{
    const MainSettings *settings = mainSettings();
    // The renderer stands for the whole set-up: without it there is no overlay, image widget or
    // scene to apply anything to.
    if (!settings || !renderer)
        return;
    renderer->setAntialiasing(settings->antialiasing.value());
    renderer->setMsaa(settings->msaa.value());
    renderer->setZBuffer(settings->zBuffer.value());
    renderer->setVsync(settings->vsync.value());
    renderer->setFps(settings->fps.value());

    const QColor background = themeColour(settings, "VisualizerBackground");
    renderer->setBackgroundColor(background);
    overlay->setTextColor(themeColour(settings, "VisualizerText"));

    // The frames stand out from the background: lighter on a dark one,
    // darker on a light one. A missing colour reads as value 0, so dark.
    const int value = background.value();
    // Splitting at 128 also keeps the shifted values within 0 to 255: 127 gives 167 and 207, 128
    // gives 88 and 48.
    const bool dark = value < 128;
    // The hue is -1 for a grey background, which fromHsv accepts.
    const int hue = background.hsvHue();
    const int saturation = background.hsvSaturation();
    const QColor border = QColor::fromHsv(hue, saturation, dark ? value + 40 : value - 40, 255);
    const QColor accent = QColor::fromHsv(hue, saturation, dark ? value + 80 : value - 80, 255);
    glWidget->setStyleSheet(
        QStringLiteral("QToolButton {border: 1px solid %1; background-color: %3} "
                       "QToolButton:hover {border-color: %2} "
                       "QToolButton:checked {border-color: %2}")
            .arg(border.name(), accent.name(), background.name()));

    const QList<QPair<QToolButton *, const char *>> icons {
        { ui->cmdFit, ":/images/fit.png" },
        { ui->cmdFitModel, ":/images/fit-model.png" },
        { ui->cmdIsometric, ":/images/cube.png" },
        { ui->cmdFront, ":/images/cube-front.png" },
        { ui->cmdLeft, ":/images/cube-left.png" },
        { ui->cmdTop, ":/images/cube-top.png" },
        { ui->cmdPerspective, ":/images/projection.png" },
    };
    for (const auto &icon : icons)
        icon.first->setIcon(QIcon(QLatin1String(icon.second)));
    // The images are dark.
    if (dark) {
        // The icons were loaded anew just above, so applying the settings again does not invert an
        // image that is already inverted.
        for (const auto &icon : icons)
            invertButtonIcon(icon.first);
    }

    scene->applySettings();
}

VisualizerWidget::VisualizerWidget(QWidget *parent)
    : QWidget(parent)
    , settings_adapter::VisualizerWidget([this] { return impl->ui; })
    , Postable(this)
    , impl(new VisualizerWidgetImpl(this))
{
    // Before setupUi, so that the form can already find the images.
    registerVisualizerImages();
    impl->ui->setupUi(this);
}

VisualizerWidget::~VisualizerWidget()
{
    delete impl;
    impl = nullptr;
}

// The implementation is initialised as a child, which gives it the services it asks for and builds
// the view.
void VisualizerWidget::onInitDone() { initChild(impl); }

void VisualizerWidget::applySettings() { impl->applySettings(); }

// With control off, the state is still shown while the controller's status is valid; with control
// off and no valid status it is hidden. A call before set-up is lost, not remembered.
void VisualizerWidget::setKeyboardControl(bool on)
{
    if (!impl->overlay)
        return;
    const controller::CncStatus *status = cncStatus();
    impl->overlay->setKeyboardControlOn(on);
    impl->overlay->setKeyboardControlShown(on || (status && status->isValid()));
}

void VisualizerWidget::setParserStateText(const QString &text)
{
    if (impl->overlay)
        impl->overlay->setParserStateText(text);
}

void VisualizerWidget::setDrawnLine(int line)
{
    if (impl->scene)
        impl->scene->setDrawnLine(line);
}

void VisualizerWidget::setDrawnRange(int from, int to)
{
    if (impl->scene)
        impl->scene->setDrawnRange(from, to);
}

bool VisualizerWidget::isViewButton(QObject *object) const
{
    // Tests the direct parent only, so a child of a button does not count.
    return impl->glWidget && object && object->parent() == impl->glWidget;
}

void VisualizerWidget::showEvent(QShowEvent *event)
{
    // Shown before the set-up there is nothing to place or to repaint.
    if (impl->renderer) {
        // Places the buttons again before drawing resumes, in case the width is no longer the one
        // they were placed for.
        impl->placeButtons();
        impl->renderer->setUpdatesEnabled(true);
    }
    QWidget::showEvent(event);
}

void VisualizerWidget::hideEvent(QHideEvent *event)
{
    // Stops the renderer's updates while nobody can see them; showEvent turns them on again.
    if (impl->renderer)
        impl->renderer->setUpdatesEnabled(false);
    QWidget::hideEvent(event);
}

// Qt connects this slot and those below by name, on_ plus object name plus signal, so renaming a
// button in the form breaks the link without a compile error. Both fit buttons go through the
// scene, whose focusChanged is wired to the renderer's fitDrawable.
void VisualizerWidget::on_cmdFit_clicked()
{
    if (impl->scene)
        impl->scene->focusMachineBounds();
}

void VisualizerWidget::on_cmdFitModel_clicked()
{
    if (impl->scene)
        impl->scene->focusPrograms();
}

void VisualizerWidget::on_cmdFront_clicked()
{
    if (impl->renderer)
        impl->renderer->setFrontView();
}

void VisualizerWidget::on_cmdIsometric_clicked()
{
    if (impl->renderer)
        impl->renderer->setIsometricView();
}

void VisualizerWidget::on_cmdLeft_clicked()
{
    if (impl->renderer)
        impl->renderer->setLeftView();
}

void VisualizerWidget::on_cmdTop_clicked()
{
    if (impl->renderer)
        impl->renderer->setTopView();
}

// Bound to toggled, not clicked, so a change of the checked state made from code reaches the
// renderer too.
void VisualizerWidget::on_cmdPerspective_toggled(bool checked)
{
    if (impl->renderer)
        impl->renderer->setPerspective(checked);
}
