/*
 * Owns the drawers of the 3D view and wires them together. The constructor makes the tool, the
 * programs and the repeat grid; the set-up makes the origin and the travel box, connects the
 * signals and initialises children. From then on the work offset flows from the controller into
 * the box, the machine bounds into the box and the tool, and a new active drawable into the origin
 * and the tool before the scene passes it on.
 */
#include "mainscene.h"

#include "controller/config/config.h"
#include "controller/config/configboundstracker.h"
#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "settings/mainsettings.h"
#include "visualiser/drawers/machineboundsdrawer.h"
#include "visualiser/drawers/origindrawer.h"
#include "visualiser/programs/programsdrawer.h"
#include "visualiser/programs/repeatgriddrawer.h"
#include "visualiser/tools/maintooldrawer.h"

#include <QColor>

namespace {

// Keeps X, Y and Z of the work offset; the travel box takes no rotary values.
Vector3D firstThree(const Vector6D &v) { return Vector3D(v[0], v[1], v[2]); }

} // namespace

class MainScene::MainSceneImpl : public QObject, public MainProviderInheritable
{
public:
    explicit MainSceneImpl(MainScene *scene)
        : q(scene)
    {
        // Made one after the other: whatever exists when a later one throws
        // goes with the holders.
        auto newTool = std::make_unique<MainToolDrawer>();
        auto newPrograms = std::make_unique<ProgramsDrawer>(scene);
        auto newGrid = std::make_unique<RepeatGridDrawer>();
        // Plain pointers from here on: nothing below throws, and the destructor deletes them.
        tool = newTool.release();
        programs = newPrograms.release();
        repeatGrid = newGrid.release();
    }

    ~MainSceneImpl() override
    {
        // The activeDrawableChanged handler uses origin and tool, which are deleted before
        // programs. Were it still connected, a signal sent while programs is torn down would reach
        // dead objects.
        disconnect(programs, nullptr, this, nullptr);
        disconnect(repeatGrid, nullptr, this, nullptr);
        // The scene's child list still names them; it is dropped unread.
        delete origin;
        delete machineBounds;
        delete tool;
        delete programs;
        delete repeatGrid;
    }

    void onInitDone() override
    {
        connect(repeatGrid, &RepeatGridDrawer::taskListIteration, q, &MainScene::taskListIteration);
        controller::CncStatus *status = cncStatus();
        if (status) {
            // The lambda reads machineBounds when it runs, not now: the box is made further down,
            // and the present offset is applied by hand once it exists.
            connect(status, &controller::CncStatus::workOffsetChanged, this,
                [this, status] { machineBounds->setWorkOffset(firstThree(status->workOffset())); });
        }

        origin = new OriginDrawer(controller());
        connect(programs, &ProgramsDrawer::toolPosChanged, tool, &MainToolDrawer::setToolPosition);
        connect(
            programs, &ProgramsDrawer::activeDrawableChanged, this, [this](ADrawable *drawable) {
                origin->setBoundsSource(drawable);
                tool->setProgramDrawable(drawable);
                Q_EMIT q->activeProgramDrawableChanged(drawable);
            });
        // A program that arrives is fitted once, as the Fit button would.
        connect(programs, &ProgramsDrawer::programArrived, q, &MainScene::focusPrograms);
        machineBounds = new MachineBoundsDrawer();

        q->children() << tool << machineBounds << origin << programs << repeatGrid;

        if (controller::config::Config *configuration = config()) {
            // Lives with the configuration, which is its parent.
            auto *tracker = new controller::config::ConfigBoundsTracker(configuration);
            connect(tracker, &controller::config::ConfigBoundsTracker::machineBoundsChanged, this,
                [this](const Vector3D &bounds) {
                    machineBounds->setSize(bounds);
                    tool->setMachineBounds(bounds);
                });
            // A change signal says nothing of the bounds known already, so these are read and
            // applied once here.
            const Vector3D bounds = tracker->machineBounds();
            machineBounds->setSize(bounds);
            tool->setMachineBounds(bounds);
        }
        if (status)
            machineBounds->setWorkOffset(firstThree(status->workOffset()));

        initChild(tool);
        // Has to follow the connections above and the making of origin: this set-up can already
        // create a drawer and send activeDrawableChanged.
        initChild(programs);
        initChild(repeatGrid);
    }

    MainScene *q;
    OriginDrawer *origin = nullptr;
    MachineBoundsDrawer *machineBounds = nullptr;
    MainToolDrawer *tool = nullptr;
    ProgramsDrawer *programs = nullptr;
    RepeatGridDrawer *repeatGrid = nullptr;
};

MainScene::MainScene(QObject *parent)
    : CompositeDrawable(parent)
    , d(std::make_unique<MainSceneImpl>(this))
{ }

MainScene::~MainScene() = default;

void MainScene::onInitDone() { initChild(d.get()); }

void MainScene::applySettings()
{
    // The origin is made in the set-up, so while it is null the travel box is missing too.
    if (!d->origin)
        return;
    MainSettings *settings = mainSettings();
    if (!settings)
        return;
    d->origin->applySettings(settings);
    QColor bounds;
    bounds.setNamedColor(settings->colour(QStringLiteral("Bounds")));
    d->machineBounds->setColor(bounds);
    d->tool->applySettings();
}

// Before the set-up there is no box yet and the signal carries null.
void MainScene::focusMachineBounds() { Q_EMIT focusChanged(d->machineBounds); }

void MainScene::focusPrograms() { Q_EMIT focusChanged(d->programs); }

void MainScene::setDrawnLine(int line) { d->programs->setDrawnLine(line); }

void MainScene::setDrawnRange(int from, int to) { d->programs->setDrawnRange(from, to); }
