/*
 * Keeps the drawers of the programs on show and replaces them as programs change or reload. A
 * program set by the holder goes through setProgram, which drops the drawers it replaces, sees to
 * it that the program data has a tool-path child and has it loaded; createDrawer then makes the
 * drawer that fits the loaded path. Later loads of the same tool path reach createDrawer through
 * loadEnd. The lists watched and drawers hold plain pointers, kept valid by destroyed handlers
 * that take out whatever dies.
 */
#include "programsdrawer.h"

#include "gcode/aprogramdata.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/probeprogram.h"
#include "gcode/programs/programwithdata.h"
#include "gcodeprogramdrawer.h"
#include "machine/heightmapprobeprogram.h"
#include "rotaryprogramdrawer.h"
#include "settings/mainsettings.h"
#include "tasks/visualizerdataaccess.h"
#include "tasks/visualizerprogramdata.h"
#include "visdatainitializer.h"
#include "visualiser/drawers/heightmapprogramdrawer.h"
#include "visualiser/drawers/pathprogramdrawer.h"

#include <QDebug>
#include <QPointer>

#include <exception>

class ProgramsDrawer::ProgramsDrawerImpl : public QObject, public MainProviderInheritable
{
public:
    explicit ProgramsDrawerImpl(ProgramsDrawer *q)
        : q(q)
    { }

    ~ProgramsDrawerImpl() override
    {
        for (VisualizerProgramData *visualData : qAsConst(watched))
            disconnect(visualData, nullptr, &context, nullptr);
        const QList<ProgramDrawer *> made = std::exchange(drawers, {});
        for (ProgramDrawer *drawer : made) {
            // Both disconnects silence the destroyed handlers, which would otherwise work out and
            // announce a new active drawable in the middle of the tear-down. That is why the
            // drawer is taken out of the node by hand.
            disconnect(drawer, nullptr, q, nullptr);
            disconnect(drawer, nullptr, this, nullptr);
            q->removeChild(drawer);
            delete drawer;
        }
    }

    void onInitDone() override;
    void setProgram(ProgramWithData *program);
    void createDrawer(VisualizerProgramData *visualData);
    void updateActiveDrawable();
    // Runs a change of the shown programs; nothing of it leaves a slot.
    template <class Step> void guarded(Step step) noexcept;

    // Receiver of every connection to a watched tool path.
    QObject context;
    ProgramsDrawer *q;
    // The drawable reported last, kept to tell a change from a repeat.
    ADrawable *activeDrawable = nullptr;
    // The path drawer made last, which may belong to the background program while a height map is
    // shown; null once it dies.
    QPointer<PathProgramDrawer> gcodeDrawer;
    QList<VisualizerProgramData *> watched;
    QList<ProgramDrawer *> drawers;
    // Program data whose next drawer is a program arriving: set active, or
    // loading anew since.
    QList<QPointer<AProgramData>> arriving;
    // Receiver of the loadStart connections alone, so that setProgram can drop and remake the one
    // of a program's data without touching any other connection.
    QObject loadWatch;
};

template <class Step> void ProgramsDrawer::ProgramsDrawerImpl::guarded(Step step) noexcept
{
    // A throw ends the step where it stands: what was dropped or made before it stays so, and only
    // the log tells of it.
    try {
        step();
    } catch (const std::exception &error) {
        qDebug() << "ProgramsDrawer:" << error.what();
    } catch (...) {
        qDebug() << "ProgramsDrawer: unknown failure";
    }
}

void ProgramsDrawer::ProgramsDrawerImpl::onInitDone()
{
    if (MainSettings *settings = mainSettings()) {
        connect(settings->visualization.events(), &AttrEvents::changed, this, [this, settings] {
            const bool on = settings->visualization.value();
            // Walks a copy, because a tool path that dies on the way is taken out of watched by
            // its destroyed handler.
            for (VisualizerProgramData *visualData : QList<VisualizerProgramData *>(watched)) {
                if (on)
                    visualData->scheduleRefresh();
                else
                    visualData->stopTrackingLineStates();
            }
        });
    }

    ActiveProgramHolder *holder = activeProgramHolder();
    if (!holder)
        return;
    auto *events = static_cast<ActiveProgramEvents *>(holder->events());
    connect(events, &ActiveProgramEvents::activeProgramChanged, this,
        [this, holder] { guarded([&] { setProgram(holder->activeProgram()); }); });
    connect(events, &ActiveProgramEvents::probeBackgroundProgramChanged, this,
        [this, holder] { guarded([&] { setProgram(holder->probeBackgroundProgram()); }); });
    // The background program goes first. Outside probing, the second call drops what the first one
    // made and the active program alone remains; while probing, each call spares the other's kind.
    guarded([&] {
        if (ProgramWithData *background = holder->probeBackgroundProgram())
            setProgram(background);
        if (ProgramWithData *active = holder->activeProgram())
            setProgram(active);
    });
}

// Drops the drawers the given program replaces, then gets its tool path loaded and drawn. With
// null it only drops.
void ProgramsDrawer::ProgramsDrawerImpl::setProgram(ProgramWithData *program)
{
    ActiveProgramHolder *holder = activeProgramHolder();
    const bool probing = holder && holder->isProbeProgramActive();
    const bool probeProgramGiven = holder && program == holder->probeProgram();
    // While probing, the probe program and the background program each
    // replace only their own kind of drawer.
    for (int i = 0; i < watched.size();) {
        VisualizerProgramData *visualData = watched.at(i);
        ProgramDrawer *drawer = ProgramDrawer::drawerOf(visualData->program());
        // While probing, the probe program spares path drawers and replaces the height map; any
        // other program spares the height map and replaces the path. A tool path without a drawer
        // fails both casts and is let go.
        const bool keep = probing
            && (probeProgramGiven ? qobject_cast<PathProgramDrawer *>(drawer) != nullptr
                                  : qobject_cast<HeightmapProgramDrawer *>(drawer) != nullptr);
        if (keep) {
            ++i;
            continue;
        }
        // Disconnected before its drawer goes, so that a later loadEnd cannot bring back a drawer
        // for a program no longer shown. The tool path itself stays with its program data and is
        // found again when the program is set anew.
        disconnect(visualData, nullptr, &context, nullptr);
        // The next entry moves into this place, so i is not advanced.
        watched.removeAt(i);
        delete drawer;
    }
    updateActiveDrawable();
    if (!program)
        return;

    AProgramData *data = program->data();
    if (!data) {
        qDebug() << "ProgramsDrawer: no program data to draw for" << program;
        return;
    }
    // Has to come before the child is looked up and created below, which counts on an initialiser
    // being there.
    VisDataInitializer::attach(data, q);
    if (holder && program == holder->activeProgram()) {
        // Entries whose data has died read null and are cleared out here; the test below keeps
        // each data in the list once.
        arriving.removeAll(nullptr);
        if (!arriving.contains(data))
            arriving.append(data);
        // Setting the same program active again would otherwise add a second connection to its
        // loadStart.
        disconnect(data, nullptr, &loadWatch, nullptr);
        connect(data, &AProgramData::loadStart, &loadWatch, [this, data] {
            if (!arriving.contains(data))
                arriving.append(data);
        });
    }
    QPointer<VisualizerProgramData> visualData
        = data->findChild<VisualizerProgramData *>(QString(), Qt::FindDirectChildrenOnly);
    if (!visualData) {
        if (!data->hasChildInitializer<VisualizerProgramData>()) {
            qDebug() << "ProgramsDrawer: Type does not registered";
            return;
        }
        // Created, initialised, announced and loaded with the data.
        visualData = data->findOrCreateChild<VisualizerProgramData>();
    } else if (data->isLoadingOrLoaded()) {
        // A tool path left from an earlier showing may be unloaded by now. It is loaded only when
        // the program data is loaded or on its way, since it is built from that data.
        visualData->load();
    }
    // A failed load may have deleted it already.
    if (visualData)
        createDrawer(visualData);
}

// Reached from setProgram and from each loadEnd of a watched tool path, so it has to cope with
// being called again for a program that already has its drawer.
void ProgramsDrawer::ProgramsDrawerImpl::createDrawer(VisualizerProgramData *visualData)
{
    // Failed, cancelled, or its program's text is not loaded: it does not
    // stay, and the program shows nothing until it is set again.
    if (!visualData->isLoaded()) {
        delete visualData;
        return;
    }
    // Only a tool path that is new to the list is connected; a reload comes through here too and
    // would otherwise double the handlers.
    if (!watched.contains(visualData)) {
        watched.append(visualData);
        disconnect(visualData, nullptr, &context, nullptr);
        // A reload makes the drawer anew: the old one went at the unload.
        connect(visualData, &AProgramData::loadEnd, &context,
            [this, visualData] { guarded([&] { createDrawer(visualData); }); });
        // The list holds plain pointers, and setProgram and the destructor use each of them
        // unchecked.
        connect(visualData, &QObject::destroyed, &context,
            [this, visualData] { watched.removeAll(visualData); });
    }

    ProgramWithData *program = visualData->program();
    if (!program) {
        qDebug() << "ProgramsDrawer: tool path without a program";
        return;
    }
    // One drawer per program, however often its data reports a load.
    if (ProgramDrawer *existing = ProgramDrawer::drawerOf(program);
        existing && drawers.contains(existing))
        return;

    ProgramDrawer *drawer = nullptr;
    const DrawerKind kind = drawerKindOf(program);
    if (kind == HeightMapDrawer) {
        // The cast is sound because drawerKindOf gives this kind only after a qobject_cast to the
        // same class succeeded.
        drawer = new HeightmapProgramDrawer(static_cast<HeightMapProbeProgram *>(program));
    } else {
        PathProgramDrawer *pathDrawer = q->createPathDrawer(program, kind);
        if (!pathDrawer) {
            qDebug() << "ProgramsDrawer: no drawer for a program of kind" << kind;
            return;
        }
        gcodeDrawer = pathDrawer;
        connect(pathDrawer, &PathProgramDrawer::toolPosChanged, q, &ProgramsDrawer::toolPosChanged);
        drawer = pathDrawer;
    }

    drawers.append(drawer);
    connect(drawer, &QObject::destroyed, this, [this, drawer] { drawers.removeAll(drawer); });
    // Initialised before it joins the children, so the node never holds a drawer that is not set
    // up.
    initChild(drawer);
    // While probing, the whole background path is marked as executed. This also runs when the new
    // drawer is the height map, and then acts on the path drawer made earlier.
    if (activeProgramHolder() && activeProgramHolder()->isProbeProgramActive() && gcodeDrawer)
        gcodeDrawer->resetFlags(true);
    q->children().append(drawer);
    connect(drawer, &QObject::destroyed, q, [this, drawer] { q->removeChild(drawer); });
    // Qt calls handlers in the order they were connected, so a dying drawer has left the list and
    // the node before the active drawable is worked out again.
    connect(drawer, &QObject::destroyed, this, [this] { updateActiveDrawable(); });
    updateActiveDrawable();
    // Sent after activeDrawableChanged, so listeners know the drawer before they are asked to
    // frame it. Removing the entry makes it once per load: a path merely rebuilt has had no
    // loadStart, finds no entry and announces nothing.
    if (arriving.removeAll(program->data()) > 0)
        Q_EMIT q->programArrived(drawer);
}

void ProgramsDrawer::ProgramsDrawerImpl::updateActiveDrawable()
{
    ActiveProgramHolder *holder = activeProgramHolder();
    ADrawable *drawer = ProgramDrawer::drawerOf(holder ? holder->activeProgram() : nullptr);
    // Called after every change that might matter; the signal goes out only when the drawable is
    // another one.
    if (drawer == activeDrawable)
        return;
    activeDrawable = drawer;
    Q_EMIT q->activeDrawableChanged(drawer);
}

ProgramsDrawer::ProgramsDrawer(QObject *parent)
    : CompositeDrawable(parent)
    , d(std::make_unique<ProgramsDrawerImpl>(this))
{ }

// The implementation's destructor calls removeChild on this node, so it has to run before the
// CompositeDrawable base is gone.
ProgramsDrawer::~ProgramsDrawer() { d.reset(); }

ProgramsDrawer::DrawerKind ProgramsDrawer::drawerKindOf(ProgramWithData *program)
{
    if (qobject_cast<HeightMapProbeProgram *>(program))
        return HeightMapDrawer;
    // Rotary is asked before lathe: a program that is both gets the rotary drawer.
    const VisualizerDataAccess access(program);
    if (access.usesRotaryAxis())
        return RotaryDrawer;
    if (access.isLathe())
        return LatheDrawer;
    return GantryDrawer;
}

void ProgramsDrawer::setDrawnLine(int programLine)
{
    if (d->gcodeDrawer)
        d->gcodeDrawer->setDrawnLine(programLine);
}

void ProgramsDrawer::setDrawnRange(int from, int to)
{
    if (d->gcodeDrawer)
        d->gcodeDrawer->moveDrawnLine(from, to);
}

void ProgramsDrawer::onInitDone() { initChild(d.get()); }

PathProgramDrawer *ProgramsDrawer::createPathDrawer(ProgramWithData *program, DrawerKind kind)
{
    switch (kind) {
    case RotaryDrawer:
        return new RotaryProgramDrawer(program);
    case LatheDrawer:
        return new LatheProgramDrawer(program);
    case GantryDrawer:
        return new GCodeProgramDrawer(program);
    case HeightMapDrawer:
        // The height map drawer is made in createDrawer and has no path drawer, so this kind falls
        // through to null.
        break;
    }
    return nullptr;
}
