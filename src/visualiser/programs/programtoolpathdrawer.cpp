/*
 * Colours a program's tool path as the run goes on and puts a marker on a chosen line. Progress is
 * held in the geometry's line flags and in nextLine, the first line not yet counted as executed.
 * In a run it moves on with the work position, in check mode with the answers; both mark lines and
 * then queue the same range for recolouring. A start or a reset of the execution indexes sets it
 * anew, and a successful end marks the rest. The drawn flags follow the chosen program line and
 * leave nextLine alone.
 */
#include "programtoolpathdrawer.h"

#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/executors/programexecutor.h"
#include "controller/status/cncstatus.h"
#include "controller/workposition.h"
#include "gcode/gcodemodel.h"
#include "gcode/programs/programwithdata.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "settings/mainsettings.h"
#include "tasks/visualizerprogramdata.h"
#include "visualiser/drawers/gcodedrawer.h"
#include "visualiser/drawers/lastexecutedline.h"
#include "visualiser/drawers/linepointchecker.h"
#include "visualiser/drawers/selectiondrawer.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>

using controller::Tool;

// The methods take the drawer as an argument because the implementation keeps no pointer back to
// it.
class ProgramToolpathDrawer::Impl
{
public:
    explicit Impl(ProgramWithData *program)
        : gcode(new GcodeDrawer)
        , selection(std::make_unique<SelectionDrawer>())
        , lastExecuted(std::make_unique<LastExecutedLine>(program))
    { }

    GCodeGeometry *geometry(const ProgramToolpathDrawer *q) const
    {
        VisualizerProgramData *data = q->visualizerData();
        return data ? data->geometry() : nullptr;
    }
    int lineCount(const ProgramToolpathDrawer *q) const
    {
        GCodeGeometry *g = geometry(q);
        return g ? g->lines().count() : 0;
    }
    // Lines first .. last (inclusive) executed; those without a record are
    // left alone.
    void markExecuted(const ProgramToolpathDrawer *q, int first, int last)
    {
        GCodeGeometry *g = geometry(q);
        if (!g)
            return;
        GeometryLineFlags &flags = g->lineFlags();
        // Both ends are clamped to the lines that have a record: with 10 records, a request for -1
        // to 12 marks 0 to 9.
        last = std::min(last, flags.count() - 1);
        for (int i = std::max(first, 0); i <= last; ++i)
            flags.setExecuted(i, true);
    }
    void queue(int first, int end)
    {
        if (gcode)
            gcode->markChanged(first, end);
    }
    void showMarkerAt(const ProgramToolpathDrawer *q, int line)
    {
        // The caller has to make sure that the geometry exists and has this line; nothing is
        // tested here.
        const Vector3D &end = geometry(q)->lines().end(line);
        selection->setPoint(QVector3D(end[0], end[1], end[2]));
    }
    static bool isCheck()
    {
        const controller::CncStatus *status = MainProviderInheritable::cncStatus();
        return status && status->isCheck();
    }
    // The last mode known: a configuration read after a failed "$$", or of a
    // firmware without $32, has none.
    Tool::ToolType toolMode()
    {
        const controller::config::Config *config = MainProviderInheritable::config();
        if (config && config->contains(controller::config::ConfigKeys::TOOL_MODE)) {
            lastToolMode = config->toolMode();
            // A known mode arms the warning again, so each spell without one is logged once and
            // not at every call.
            toolModeMissingReported = false;
        } else if (!toolModeMissingReported) {
            toolModeMissingReported = true;
            qWarning() << "No tool mode ($32) in the controller's settings; the tool path keeps"
                       << Tool::enumeratorName(lastToolMode);
        }
        return lastToolMode;
    }

    void onWorkPositionChanged(ProgramToolpathDrawer *q);
    void onCheckResponse(ProgramToolpathDrawer *q);

    // Held weakly because the path can be destroyed along with its geometry; while it lives, this
    // drawer's destructor deletes it.
    QPointer<GcodeDrawer> gcode;
    std::unique_ptr<SelectionDrawer> selection;
    std::unique_ptr<LastExecutedLine> lastExecuted;
    // Lives from attachExecutor to the end of the run, and is null where the program gets none.
    std::unique_ptr<ILinePointChecker> checker;
    int nextLine = 0;
    // Stands until the controller's settings have given a mode for the first time.
    Tool::ToolType lastToolMode = Tool::Milling;
    bool toolModeMissingReported = false;
};

// Moves progress on in two steps: first over the lines known to be finished, then, with a checker,
// up to the line the tool is found on.
void ProgramToolpathDrawer::Impl::onWorkPositionChanged(ProgramToolpathDrawer *q)
{
    if (isCheck())
        return;
    ProgramWithData *program = q->program();
    const QSharedPointer<ProgramExecutor> executor
        = program ? program->mainExecutor().toStrongRef() : nullptr;
    if (!executor || !executor->isRunning())
        return;

    const int finished = lastExecuted->geometryIndex();
    if (finished >= 0 && finished >= nextLine) {
        markExecuted(q, nextLine, finished);
        queue(nextLine, finished + 1);
        nextLine = finished + 1;
    }

    if (!checker)
        return;
    // The search ends at the last tool-path line of the command being run. Later lines may pass
    // through the same point and must not be taken for the present one.
    const int last = q->geometryLineOf(q->runCommandIndex());
    if (last < nextLine)
        return;
    const controller::WorkPosition *work = MainProviderInheritable::workPosition();
    if (!work)
        return;
    const MainSettings *settings = MainProviderInheritable::mainSettings();
    // A units setting other than 0 scales by 25.4, the millimetres in an inch: a reading of 2 is
    // looked up at 50.8.
    const float scale = settings && settings->units.value() != 0 ? 25.4f : 1.0f;
    const float point[3]
        = { work->position()[0] * scale, work->position()[1] * scale, work->position()[2] * scale };
    const int range[2] = { nextLine, last };
    const int found = checker->find(range, point);
    // The line the tool is on is not done yet.
    if (found != -1 && found > nextLine) {
        markExecuted(q, nextLine, found - 1);
        queue(nextLine, found);
        nextLine = found;
    }
}

void ProgramToolpathDrawer::Impl::onCheckResponse(ProgramToolpathDrawer *q)
{
    if (!isCheck())
        return;
    // In check mode the machine does not move, so progress follows the answered commands and not
    // the position.
    const int answered = q->startGeometryLine();
    if (answered < 0)
        return;
    const int count = lineCount(q);
    const int end = std::min(answered, count - 1);
    if (nextLine > end)
        return;
    markExecuted(q, nextLine, end);
    queue(nextLine, end + 1);
    // After the last line nextLine keeps its value, so it remains the index of an existing line.
    if (end + 1 < count)
        nextLine = end + 1;
}

ProgramToolpathDrawer::ProgramToolpathDrawer(ProgramWithData *program)
    : ProgramDrawer(program)
    , d(std::make_unique<Impl>(program))
{ }

ProgramToolpathDrawer::~ProgramToolpathDrawer()
{
    children().clear();
    if (d->gcode) {
        // The destroyed handler deletes this drawer, so deleting the path while it is connected
        // would enter this destructor a second time.
        disconnect(d->gcode, nullptr, this, nullptr);
        delete d->gcode;
    }
}

GcodeDrawer *ProgramToolpathDrawer::gcodeDrawer() const { return d->gcode; }

SelectionDrawer *ProgramToolpathDrawer::selectionDrawer() const { return d->selection.get(); }

LastExecutedLine *ProgramToolpathDrawer::lastExecutedLine() const { return d->lastExecuted.get(); }

int ProgramToolpathDrawer::nextLine() const { return d->nextLine; }

// Gives every line the same executed flag, clears all drawn flags and starts progress at 0. As any
// line may change, the whole path is updated instead of a queued range.
void ProgramToolpathDrawer::resetFlags(bool executed)
{
    if (GCodeGeometry *geometry = d->geometry(this)) {
        GeometryLineFlags &flags = geometry->lineFlags();
        for (int i = 0; i < flags.count(); ++i) {
            flags.setExecuted(i, executed);
            flags.setDrawn(i, false);
        }
    }
    d->nextLine = 0;
    if (d->gcode)
        d->gcode->update();
}

void ProgramToolpathDrawer::setDrawnLine(int programLine)
{
    const int count = d->lineCount(this);
    // A program line without tool-path lines of its own range gives -1, which hides the marker;
    // one past the end is held at the last line.
    const int last = std::min(geometryLineOf(programLine), count - 1);
    if (last < 0) {
        d->selection->setVisible(false);
        return;
    }
    // Only the lines whose flag changes are recoloured.
    GeometryLineFlags &flags = d->geometry(this)->lineFlags();
    int firstChanged = -1;
    int lastChanged = -1;
    for (int i = 0; i <= std::min(last, flags.count() - 1); ++i) {
        if (flags.at(i)->isDrawn())
            continue;
        flags.setDrawn(i, true);
        if (firstChanged < 0)
            firstChanged = i;
        lastChanged = i;
    }
    if (firstChanged >= 0)
        d->queue(firstChanged, lastChanged + 1);
    d->showMarkerAt(this, last);
}

void ProgramToolpathDrawer::moveDrawnLine(int programLine, int previousProgramLine)
{
    const int count = d->lineCount(this);
    if (count == 0) {
        d->selection->setVisible(false);
        return;
    }
    const int to = geometryLineOf(programLine);
    const int from = geometryLineOf(previousProgramLine);
    if (to != from) {
        const int low = std::min(to, from);
        const int high = std::min(std::max(to, from), count - 1);
        GeometryLineFlags &flags = d->geometry(this)->lineFlags();
        // Starts after the lower line, which keeps its flag in both directions. A lower line of -1
        // makes the range start at 0.
        for (int i = low + 1; i <= std::min(high, flags.count() - 1); ++i)
            flags.setDrawn(i, from < to);
        d->queue(low + 1, high + 1);
    }
    if (to >= 0 && to < count)
        d->showMarkerAt(this, to);
    else
        d->selection->setVisible(false);
}

// Makes the executed flags match the place where execution will go on: lines before it are
// executed, the others not.
void ProgramToolpathDrawer::resetDrawn()
{
    QElapsedTimer timer;
    timer.start();
    // Without a program or tool path the index can be negative, which counts as the start.
    const int start = std::max(nextGeometryLine(), 0);
    if (GCodeGeometry *geometry = d->geometry(this)) {
        // Only the lines whose mark changes are recoloured: a whole path
        // recoloured at once would hold the next frame, and the link's
        // replies with it, for a long while.
        GeometryLineFlags &flags = geometry->lineFlags();
        const int count = flags.count();
        int changedFrom = -1;
        for (int i = 0; i < count; ++i) {
            const bool executed = i < start;
            if (flags.at(i)->isExecuted() == executed) {
                if (changedFrom >= 0)
                    d->queue(changedFrom, i);
                changedFrom = -1;
                continue;
            }
            flags.setExecuted(i, executed);
            if (changedFrom < 0)
                changedFrom = i;
        }
        // A stretch that reaches the last line has no unchanged line after it to close it.
        if (changedFrom >= 0)
            d->queue(changedFrom, count);
    }
    d->nextLine = start;
    qDebug() << "resetDrawn done:" << timer.elapsed() << d->nextLine;
}

void ProgramToolpathDrawer::applySettings()
{
    const MainSettings *settings = mainSettings();
    if (!d->gcode || !settings)
        return;
    GcodeDrawer *gcode = d->gcode;
    // Either a lathe program or a machine set as a lathe turns the colouring of Z moves off.
    gcode->setZMovementColored(!isLathe() && settings->machineType.value() != machine::Lathe);
    gcode->setShowG0Path(settings->showG0Path.value());
    gcode->setLineWidth(settings->lineWidth.value());
    gcode->setSimplify(settings->simplify.value());
    gcode->setSimplifyPrecision(settings->simplifyPrecision.value());

    // A name missing from the theme gives an invalid colour, drawn black.
    const auto themeColor = [settings](const char *key) {
        QColor color;
        color.setNamedColor(settings->colour(QLatin1String(key)));
        return color;
    };
    gcode->setColorNormal(themeColor("ToolpathNormal"));
    gcode->setColorDrawn(themeColor("ToolpathDrawn"));
    gcode->setColorHighlight(themeColor("ToolpathHighlight"));
    gcode->setColorZMovement(themeColor("ToolpathZMovement"));
    gcode->setColorStart(themeColor("ToolpathStart"));
    gcode->setColorEnd(themeColor("ToolpathEnd"));
    gcode->setGrayscaleCode(
        settings->grayscaleSCode.value() ? GcodeDrawer::SpindleSpeed : GcodeDrawer::StartZ);

    // Without an active node the last range stays.
    const ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance();
    if (const executivenode::ExecutiveNode *node = nodes ? nodes->activeNode() : nullptr) {
        gcode->setGrayscaleMin(node->minLaserPower());
        gcode->setGrayscaleMax(node->maxLaserPower());
    }
    const QColor highlight = themeColor("ToolpathHighlight");
    // Setting the colour does not redraw the marker, so the update is asked for here, and only
    // when the colour differs.
    if (highlight != d->selection->color()) {
        d->selection->setColor(highlight);
        d->selection->update();
    }
    // Most settings leave the path as it is: the path is built again only
    // when its look changed.
    gcode->updateIfChanged();
}

// Raster drawing and grayscale segments are for the laser alone; any other mode sets both back.
// Without settings a laser path is drawn as vectors.
void ProgramToolpathDrawer::applyToolMode()
{
    if (!d->gcode)
        return;
    const MainSettings *settings = mainSettings();
    if (d->toolMode() == Tool::Laser) {
        const bool vectors = !settings || settings->drawModeVectors.value();
        d->gcode->setDrawMode(vectors ? GcodeDrawer::Vectors : GcodeDrawer::Raster);
        d->gcode->setGrayscaleSegments(settings && settings->grayscaleSegments.value());
    } else {
        d->gcode->setDrawMode(GcodeDrawer::Vectors);
        d->gcode->setGrayscaleSegments(false);
    }
}

void ProgramToolpathDrawer::onInitDone()
{
    ProgramDrawer::onInitDone();
    // The path goes with its geometry, and this drawer with it.
    connect(d->gcode, &QObject::destroyed, this, [this] {
        // With the pointer null the destructor leaves the dying path alone. Deleting this drawer
        // has to be the last step, since nothing of it may be used afterwards.
        d->gcode = nullptr;
        delete this;
    });
    VisualizerProgramData *data = visualizerData();
    d->gcode->setGeometry(data ? data->geometry() : nullptr);
    if (MainSettings *settings = mainSettings())
        connect(
            settings->events(), &AttrEvents::changed, this, &ProgramToolpathDrawer::applySettings);
    applySettings();
    if (ProgramWithData *p = program())
        connect(p->executionStateEvents(), &ProgramExecutionStateEvents::executionIndexesResetted,
            this, &ProgramToolpathDrawer::resetDrawn);
    if (controller::WorkPosition *work = workPosition())
        connect(work, &controller::WorkPosition::changed, this,
            [this] { d->onWorkPositionChanged(this); });
    applyToolMode();
    // Needs the geometry, whose flags may still hold the marks of an earlier drawer.
    resetFlags(false);
    d->selection->setVisible(false);
    // Added last, when geometry, colours, mode and flags are set; the marker comes after the path
    // in the list.
    children() << d->gcode.data() << d->selection.get();
}

void ProgramToolpathDrawer::attachExecutor(ProgramExecutor *executor)
{
    ProgramDrawer::attachExecutor(executor);
    connect(executor, &ProgramExecutor::commandAnswered, this,
        [this, executor](const controller::command::TCommand &command) {
            if (command->context().data() == executor)
                d->onCheckResponse(this);
        });

    // Without a checker, progress in a run comes only from the lines reported as finished.
    std::unique_ptr<ILinePointChecker> checker = createLinePointChecker(d->gcode, program());
    d->checker = std::move(checker);
    if (!d->checker)
        return;
    const Tool::ToolType mode = d->toolMode();
    const bool ignoreZ
        = mode == Tool::Laser || mode == Tool::TangentialBlade || mode == Tool::Plasma;
    // The entries stand for X, Y and Z, and 1 leaves an axis out of the search: a laser gives 0,
    // 0, 1, a lathe 0, 1, 0 and milling 0, 0, 0.
    const int ignored[3] = { 0, mode == Tool::Lathe ? 1 : 0, ignoreZ ? 1 : 0 };
    d->checker->setIgnoredAxes(ignored);
}

void ProgramToolpathDrawer::onExecutionStarted(ProgramExecutor *) { resetDrawn(); }

void ProgramToolpathDrawer::onExecutionDone(ProgramExecutor *executor)
{
    // Made for one run only; position reports that come later find no checker and skip the search.
    d->checker.reset();
    if (Impl::isCheck())
        return;
    // After a failed or stopped run the marks stay and show how far it came.
    if (!executor || !executor->isSuccessful())
        return;
    const int count = d->lineCount(this);
    // The last position reports may not have covered the end of the path: with nextLine at 17 of
    // 20 lines, 17 to 19 are marked here.
    if (d->nextLine < count) {
        d->markExecuted(this, d->nextLine, count - 1);
        d->queue(d->nextLine, count);
    }
    d->nextLine = 0;
}
