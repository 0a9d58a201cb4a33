/*
 * Turns controller, queue and program state into ready text and numbers and pushes them into a
 * TextOverlay through its setters. onInitDone does the wiring once: it connects signals, then
 * calls the update methods by hand so that the first frame has values. Each update method reads
 * its source afresh instead of using signal arguments, so it can be called at any time after the
 * services exist. Two followers change with the active program: attachExecutor for the running
 * job, and watchToolPath for the notice about an incomplete path, each with its own object that
 * bounds the life of some connections.
 */
#include "visualizerstatuslines.h"

#include "controller/axes.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/executors/programexecutor.h"
#include "controller/isendqueue.h"
#include "controller/status/cncstatus.h"
#include "controller/status/iostate.h"
#include "gcode/gcodemodel.h"
#include "gcode/plannerparser.h"
#include "gcode/programdata.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programwithdata.h"
#include "machine/octantview.h"
#include "services/control/estimatedtimeupdater.h"
#include "services/control/overriding.h"
#include "services/icontrolfunctions.h"
#include "settings/mainsettings.h"
#include "tasks/visualizerprogramdata.h"
#include "textoverlay.h"
#include "util/executable.h"
#include "util/objectstracker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include <exception>

using controller::config::ConfigKeys;

namespace {

// Looks the text up in the "VisualizerWidget" translation context, not under this class's name, so
// new strings need their catalogue entries there.
QString trLine(const char *text) { return QCoreApplication::translate("VisualizerWidget", text); }

// Names of the pins that are on after the label; nothing when none is.
QString pinsLine(const char *label, const controller::IOState *pins)
{
    // A null pin state gives the same empty line as one with no pin on, so the three callers need
    // no check of their own.
    const QString names = pins ? pins->toString() : QString();
    return names.isEmpty() ? QString() : trLine(label).arg(names);
}

} // namespace

// Only stores the overlay. The timer and the time updater stay null until onInitDone, so
// passActiveProgramData and readBuffer must not run before it.
VisualizerStatusLines::VisualizerStatusLines(TextOverlay *overlay, QObject *parent)
    : QObject(parent)
    , m_overlay(overlay)
{ }

VisualizerStatusLines::~VisualizerStatusLines() = default;

void VisualizerStatusLines::onInitDone()
{
    if (ActiveProgramHolder *holder = activeProgramHolder()) {
        QObject *events = holder->events();
        // The cast is not checked at run time, so events() has to return an ActiveProgramEvents.
        connect(static_cast<ActiveProgramEvents *>(events),
            &ActiveProgramEvents::mainExecutorChanged, this, [this] { attachExecutor(); });
        // The handler uses m_timeUpdater, which is created further down, so no step in between may
        // cause activeProgramChanged.
        connect(static_cast<ActiveProgramEvents *>(events),
            &ActiveProgramEvents::activeProgramChanged, this, [this] { passActiveProgramData(); });
    }

    controller::CncStatus *status = cncStatus();
    using S = controller::CncStatus;
    // Pairs a status signal without arguments with the method that re-reads the value. Two signals
    // may share a method: the set speed and the measured speed both rebuild the one spindle line.
    // A new status line needs a row here and a first call below the loop.
    const QList<QPair<void (S::*)(), void (VisualizerStatusLines::*)()>> wiring {
        { &S::feedRateChanged, &VisualizerStatusLines::updateFeedRate },
        { &S::spindleSpeedChanged, &VisualizerStatusLines::updateSpindle },
        { &S::realSpindleSpeedChanged, &VisualizerStatusLines::updateSpindle },
        { &S::accessoryStateChanged, &VisualizerStatusLines::updateOutputs },
        { &S::outputsChanged, &VisualizerStatusLines::updateOutputs },
        { &S::inputsChanged, &VisualizerStatusLines::updateInputs },
        { &S::extBoardInputsChanged, &VisualizerStatusLines::updateExtBoardInputs },
        { &S::extBoardOutputsChanged, &VisualizerStatusLines::updateExtBoardOutputs },
        { &S::adcValuesChanged, &VisualizerStatusLines::updateAnalogInputs },
        { &S::currentToolNumberChanged, &VisualizerStatusLines::updateTool },
    };
    for (const auto &pair : wiring)
        connect(status, pair.first, this, pair.second);

    // The signals report changes only, so without these calls a line would stay blank until its
    // value first changed.
    updateFeedRate();
    updateSpindle();
    updateOutputs();
    updateInputs();
    updateExtBoardInputs();
    updateExtBoardOutputs();
    updateAnalogInputs();
    updateTool();

    IControlFunctions *functions = controlFunctions();
    m_timeUpdater = new EstimatedTimeUpdater(
        cncDataProvider(), functions ? functions->overriding() : nullptr, this);
    // A new estimate also puts the elapsed time back to 0, so the time of an earlier job is not
    // shown beside the estimate for another program.
    connect(m_timeUpdater, &EstimatedTimeUpdater::timeUpdated, this, [this](qlonglong ms) {
        m_overlay->setElapsed(0);
        m_overlay->setEstimated(ms);
    });
    // The estimate cuts arcs as the view does; the settings are read at each
    // estimate.
    MainSettings *settings = mainSettings();
    // The lambda keeps the raw settings pointer for as long as the updater may call it, so the
    // settings must live that long. With no settings, or no octant view, the parser keeps the
    // values it already has.
    m_timeUpdater->setConfigurator([settings](PlannerParser *parser) {
        if (settings) {
            parser->setArcSegment(settings->arcSegmentValue());
            parser->setArcDegreeMode(settings->arcDegreeMode.value());
        }
        if (const OctantView *view = OctantView::instance()) {
            const OctantView::Signs &signs = view->axisSigns();
            parser->setAxisSigns(signs[0], signs[1], signs[2]);
        }
    });

    connect(config(), &controller::config::Config::changed, this,
        &VisualizerStatusLines::onConfigChanged);

    m_bufferTimer = new QTimer(this);
    m_bufferTimer->setInterval(bufferInterval);
    connect(m_bufferTimer, &QTimer::timeout, this, &VisualizerStatusLines::readBuffer);
    if (controller::connection::Connection *link = connection()) {
        // qOverload<> picks the start() without arguments, which runs with the interval set above.
        // The timer is the connection's context, so the connection goes when the timer does.
        connect(link, &controller::connection::Connection::opened, m_bufferTimer,
            qOverload<>(&QTimer::start));
    }
    // Started whether or not a link is open: if there is nothing to watch, the first tick stops it
    // again in readBuffer.
    m_bufferTimer->start();
    updateBuffer();

    // The program active now may already have its tool path.
    ActiveProgramHolder *holder = activeProgramHolder();
    ProgramWithData *program = holder ? holder->activeProgram() : nullptr;
    watchToolPath(program ? program->data() : nullptr);
}

void VisualizerStatusLines::passActiveProgramData()
{
    ActiveProgramHolder *holder = activeProgramHolder();
    ProgramWithData *program = holder ? holder->activeProgram() : nullptr;
    // qobject_cast yields null for data that has no lines, and also for null data, so the updater
    // is told null in both cases and does not keep the previous program.
    m_timeUpdater->setProgramData(
        program ? qobject_cast<AProgramDataLines *>(program->data()) : nullptr);
    watchToolPath(program ? program->data() : nullptr);
}

void VisualizerStatusLines::watchToolPath(AProgramData *data)
{
    // Replacing the context object destroys the previous one, and with it every connection made to
    // the former program's data. Without this a late signal from the old program could overwrite
    // the notice of the new one.
    m_dataContext = std::make_unique<QObject>();
    // Cleared before the null check, so that the old notice also goes when there is no program any
    // more.
    m_overlay->setNoticeText(QString());
    if (!data)
        return;
    QObject *context = m_dataContext.get();
    // Captures the context as a raw pointer. That is sound because the copy kept by the
    // childCreated connection below lives only as long as the same context.
    const auto follow = [this, context](VisualizerProgramData *toolPath) {
        connect(toolPath, &VisualizerProgramData::modelChanged, context,
            [this, toolPath] { showToolPathNotice(toolPath); });
        // Shown at once as well, since a model that is already complete may not change again.
        showToolPathNotice(toolPath);
    };
    // Covers a tool path that already exists; the childCreated connection covers one that is
    // created later. Both are needed, because the order in which data and tool path appear is not
    // fixed.
    if (auto *toolPath
        = data->findChild<VisualizerProgramData *>(QString(), Qt::FindDirectChildrenOnly))
        follow(toolPath);
    connect(data, &AProgramData::childCreated, context, [follow](AProgramData *child) {
        if (auto *toolPath = qobject_cast<VisualizerProgramData *>(child))
            follow(toolPath);
    });
    connect(
        data, &AProgramData::unloadEnd, context, [this] { m_overlay->setNoticeText(QString()); });
}

void VisualizerStatusLines::showToolPathNotice(const VisualizerProgramData *toolPath)
{
    // An empty reason means there is nothing to report, and passing on an empty text removes a
    // notice left by the model's earlier state.
    const QString &reason = toolPath->model()->stopReason();
    m_overlay->setNoticeText(
        reason.isEmpty() ? QString() : trLine("Tool path incomplete: %1").arg(reason));
}

// Called at the end of the widget's set-up and at every mainExecutorChanged. It returns without
// touching the overlay if there is no program, no living executor, or one still being followed, so
// repeated calls do not double the connections.
void VisualizerStatusLines::attachExecutor()
{
    ActiveProgramHolder *holder = activeProgramHolder();
    ProgramWithData *program = holder ? holder->activeProgram() : nullptr;
    if (!program)
        return;
    // The strong reference lasts only for this call. The connections below hold a raw pointer, so
    // following an executor does not keep it alive.
    const QSharedPointer<ProgramExecutor> executor = program->mainExecutor().toStrongRef();
    if (!executor)
        return;
    // The executor followed so far is still alive: it stays.
    if (m_tracker)
        return;
    // m_tracker is a QPointer and turns null by itself when the tracker is deleted; that is what
    // lets a later call attach the next executor.
    m_tracker = new ObjectsTracker({ this, executor.data() });

    const auto *data = qobject_cast<const ProgramData *>(program->data());
    // Line indexes count from 0, so a program of 100 lines gives 99. Data of another kind gives
    // -1. The value is taken once, at attachment.
    const int last = data ? data->lineCount() - 1 : -1;
    ProgramExecutor *running = executor.data();
    // The connections below may outlive the program, so they reach it through a guarded pointer
    // and do nothing once it is gone.
    QPointer<ProgramWithData> guarded(program);
    ExecutableSignals *signals = running->signals();
    TextOverlay *overlay = m_overlay;
    const auto showElapsed = [overlay, running] { overlay->setElapsed(running->elapsedMs()); };
    connect(signals, &ExecutableSignals::workElapsedTimeChanged, this, showElapsed);
    connect(signals, &ExecutableSignals::started, this, showElapsed);
    connect(signals, &ExecutableSignals::started, this, [overlay, guarded] {
        if (guarded)
            overlay->setDoneLine(guarded->doneCommandIndex());
    });
    // Success sets the done line to the last line whatever index was reported last: with 100 lines
    // it becomes 99, equal to the last line set below.
    connect(signals, &ExecutableSignals::doneSuccessfully, this,
        [overlay, last] { overlay->setDoneLine(last); });
    // The tracker is the context here, so this connection ends with it, unlike those above, which
    // have this object as context.
    connect(program->executionStateEvents(), &ProgramExecutionStateEvents::doneCommandIndexChanged,
        m_tracker, [overlay, guarded](int index) {
            // A negative index leaves the shown progress alone. For others the program's own index
            // is read again instead of the argument.
            if (index >= 0 && guarded)
                overlay->setDoneLine(guarded->doneCommandIndex());
        });

    m_overlay->setLastLine(last);
    m_overlay->setDoneLine(program->doneCommandIndex());
}

void VisualizerStatusLines::updateFeedRate()
{
    const controller::CncStatus *status = cncStatus();
    const controller::Axes *axes = controller()->axes.object();
    // Without axes, or without a moving axis, the unit is left out and the number is still shown.
    const controller::Axis *axis = axes ? axes->at(status->movingAxis()) : nullptr;
    m_overlay->setFeedText(trLine("Feed rate: %1 %2/min")
                               .arg(status->feedRate(), 0, 'g', -1)
                               .arg(axis ? axis->unitsText() : QString()));
}

void VisualizerStatusLines::updateSpindle()
{
    const controller::config::Config *configuration = config();
    int sync = 0;
    // A configuration without the key counts as 0, that is, no synchronised spindle.
    if (configuration->contains(ConfigKeys::SPINDLE_SYNC)) {
        const QString text = configuration->text(ConfigKeys::SPINDLE_SYNC);
        controller::config::checkInt(text);
        sync = text.toInt();
    }
    controller::Tool::ToolType mode = controller::Tool::None;
    // If toolMode() throws, the assignment does not happen and mode stays None, which leads to the
    // empty spindle line in the switch.
    try {
        mode = configuration->toolMode();
        m_toolModeMissingReported = false;
    } catch (const std::exception &e) {
        // One warning per run of failures: three failed reads in a row log once, and a successful
        // read in between re-arms the warning.
        if (!m_toolModeMissingReported)
            qWarning() << "Tool mode not read, no spindle line:" << e.what();
        m_toolModeMissingReported = true;
    }

    const QString speed = cncStatus()->spindleSpeedText(sync != 0);
    switch (mode) {
    case controller::Tool::Laser:
        m_overlay->setSpindleText(trLine("Laser: %1").arg(speed));
        break;
    case controller::Tool::Milling:
    case controller::Tool::Lathe:
        m_overlay->setSpindleText(trLine("Spindle: %1 rpm").arg(speed));
        break;
    default:
        m_overlay->setSpindleText(QString());
        break;
    }
}

void VisualizerStatusLines::updateOutputs()
{
    const QString names = cncStatus()->outputs()->toString();
    // The two-argument arg() fills both places in one pass, so a percent sign in a pin name is not
    // taken for a placeholder. The first place is left empty on purpose of the shared text.
    m_overlay->setOutputsText(
        names.isEmpty() ? QString() : trLine("Outputs: %1 %2").arg(QString(), names));
}

void VisualizerStatusLines::updateInputs()
{
    m_overlay->setInputsText(pinsLine("Inputs: %1", cncStatus()->inputs()));
}

void VisualizerStatusLines::updateExtBoardInputs()
{
    m_overlay->setExtBoardInputsText(pinsLine("Ex.inputs: %1", cncStatus()->extBoardInputs()));
}

void VisualizerStatusLines::updateExtBoardOutputs()
{
    m_overlay->setExtBoardOutputsText(pinsLine("Ex.outputs: %1", cncStatus()->extBoardOutputs()));
}

void VisualizerStatusLines::updateBuffer()
{
    const controller::ISendQueue *queue = sendQueue();
    // Without a queue the text shown last stays.
    if (!queue)
        return;
    m_overlay->setBufferText(trLine("Buffer: %1 / %2 / %3")
                                 .arg(queue->sentBytes())
                                 .arg(queue->sentCount())
                                 .arg(queue->queuedCount(nullptr)));
}

void VisualizerStatusLines::readBuffer()
{
    // Updated before the test below, so the final zeros are on screen when the timer stops.
    updateBuffer();
    const controller::connection::Connection *link = connection();
    const controller::ISendQueue *queue = sendQueue();
    // Both conditions must hold. With the link closed but 3 commands still queued the reads go on,
    // so the line follows the queue until it is empty.
    if ((!link || !link->isOpen())
        && (!queue
            || (queue->sentBytes() == 0 && queue->sentCount() == 0
                && queue->queuedCount(nullptr) == 0)))
        m_bufferTimer->stop();
}

void VisualizerStatusLines::updateAnalogInputs()
{
    m_overlay->setAnalogInputs(cncStatus()->adcValues());
}

void VisualizerStatusLines::updateTool() { m_overlay->setTool(cncStatus()->currentTool()); }

void VisualizerStatusLines::onConfigChanged(
    const QSharedPointer<controller::config::Config> &difference)
{
    // The difference may be null, and then just the spindle line is skipped. The lines below are
    // rebuilt after any change; the overlay's setters ignore a value equal to the old one, so this
    // costs no needless frame.
    if (difference
        && (difference->contains(ConfigKeys::TOOL_MODE)
            || difference->contains(ConfigKeys::SPINDLE_SYNC)))
        updateSpindle();
    updateInputs();
    updateOutputs();
    updateExtBoardInputs();
    updateExtBoardOutputs();
    updateAnalogInputs();
    updateTool();
}
