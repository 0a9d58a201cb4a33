/*
 * Keeps a parsed tool path in step with a program's text. Text signals lead through
 * scheduleRefresh or directly to refreshNow and on to a reload, where doLoad parses on a worker
 * thread while a progress dialog waits. The finished model replaces the old one in a single step
 * on the GUI thread, followed by modelChanged. Three flags steer this: m_refresh allows rebuilds,
 * m_refreshScheduled marks one as pending, and m_refreshAfterLoad remembers a request that came
 * during a build.
 */
#include "visualizerprogramdata.h"

#include "gcode/gcodemodel.h"
#include "gcode/gcodeviewparse.h"
#include "gcode/programdata.h"
#include "gcode/programdatareader.h"
#include "gui/taskprogressdialog.h"
#include "util/lastpostable.h"
#include "util/threadtask.h"

#include <QDebug>
#include <QScopeGuard>
#include <QThread>

#include <new>
#include <utility>

namespace {

// The coalescing channel of text-change rebuilds.
constexpr quint64 refreshKey = 0x5f1c0a7e2b9d4e31ull;

} // namespace

VisualizerProgramData::VisualizerProgramData(AProgramData *parentData)
    : AProgramData(parentData)
    , m_model(std::make_unique<GCodeModel>())
{
    // Parent data without line signals leaves the empty model in place, and no text change reaches
    // this object. The connections hang on a member object, so they end together with this one.
    auto *lines = qobject_cast<AProgramDataLines *>(parentData);
    if (!lines)
        return;
    connect(lines, &AProgramDataLines::resetEnd, &m_connectionContext, [this] {
        if (m_refresh)
            refreshNow();
    });
    connect(
        lines, &AProgramDataLines::insertEnd, &m_connectionContext, [this] { scheduleRefresh(); });
    connect(
        lines, &AProgramDataLines::removeEnd, &m_connectionContext, [this] { scheduleRefresh(); });
    connect(lines, &AProgramDataLines::lineChanged, &m_connectionContext,
        [this] { scheduleRefresh(); });
}

VisualizerProgramData::~VisualizerProgramData()
{
    // A build still reading the text must end before the model goes.
    cancelUsers();
}

int VisualizerProgramData::memUsage() const
{
    return int(m_model->memUsage()) + int(sizeof(*this));
}

GCodeGeometry *VisualizerProgramData::geometry() const { return m_model->geometry(); }

ProgramWithData *VisualizerProgramData::program() const
{
    const auto *lines = qobject_cast<const ProgramData *>(parentData());
    return lines ? lines->program() : nullptr;
}

void VisualizerProgramData::scheduleRefresh()
{
    if (!m_refresh)
        return;
    m_refreshScheduled = true;
    // A build that ran meanwhile has made the model current already.
    LastPostable::get(refreshKey, this)->post([this] {
        // m_refresh is tested first, so a call that arrives while refreshing is blocked leaves the
        // flag set, and isRefreshScheduled still reports that the model lags.
        if (m_refresh && std::exchange(m_refreshScheduled, false))
            refreshNow();
    });
}

void VisualizerProgramData::refreshNow()
{
    // The build in progress waits in an event loop: rebuilding inside it
    // would let the older build install its model last.
    if (state() == LOADING) {
        m_refreshAfterLoad = true;
        return;
    }
    reload(true);
}

// Changes made under the guard are not remembered: scheduleRefresh returns before it sets its
// flag, and the guard's end starts no rebuild. The guarded pointer lets the guard outlive this
// object.
DeferredCall VisualizerProgramData::refreshBlocker()
{
    m_refresh = false;
    return DeferredCall([self = QPointer<VisualizerProgramData>(this)] {
        if (self)
            self->m_refresh = true;
    });
}

bool VisualizerProgramData::tracksLineStates() const { return m_tracksLineStates && isLoaded(); }

void VisualizerProgramData::stopTrackingLineStates()
{
    if (!m_tracksLineStates)
        return;
    // Tracking stays off until the next build asks the predicate again.
    m_tracksLineStates = false;
    m_model->geometry()->lineFlags().clear();
}

void VisualizerProgramData::setLineStatePredicate(LineStatePredicate predicate)
{
    m_lineStatePredicate = std::move(predicate);
}

void VisualizerProgramData::setParserInitializer(ParserInitializer initializer)
{
    m_parserInitializer = std::move(initializer);
}

void VisualizerProgramData::setProgressOwner(QObject *owner) { m_progressOwner = owner; }

void VisualizerProgramData::doLoad()
{
    // This build reads the current text, so requests made before it are met by it.
    m_refreshAfterLoad = false;
    m_refreshScheduled = false;
    // Runs on every way out, exceptions included. It schedules rather than rebuilds because the
    // load is still unwinding here.
    const auto refreshIfAsked = qScopeGuard([this] {
        if (std::exchange(m_refreshAfterLoad, false))
            scheduleRefresh();
    });
    m_tracksLineStates = m_lineStatePredicate ? m_lineStatePredicate() : true;
    const auto *lines = qobject_cast<const ProgramData *>(parentData());
    const int lineCount = lines ? lines->lineCount() : 0;
    if (lineCount < 1)
        return;
    if (!m_parserInitializer)
        throw tr("No drawing settings for the tool path");

    GcodeViewParse parser;
    m_parserInitializer(&parser);
    ThreadTask task(lineCount);
    // Registered as a user so that cancelUsers in the destructor reaches a running build.
    addUser(&task);
    ProgramDataReader reader(lines, &task);
    // Copied before the thread starts, since stopTrackingLineStates may change the member while
    // the event loop runs.
    const bool tracksLineStates = m_tracksLineStates;
    QThread *guiThread = thread();
    std::unique_ptr<GCodeModel> built;
    bool outOfMemory = false;
    task.run([&](AsyncTask *running) {
        std::unique_ptr<GCodeModel> model;
        // Nothing may leave the thread's function.
        try {
            model.reset(parser.parse(&reader));
        } catch (const std::bad_alloc &) {
            outOfMemory = true;
            return;
        }
        if (running->isCancelled())
            return;
        if (tracksLineStates)
            model->geometry()->lineFlags().build(model->geometry()->lines().count());
        // Made on this thread, read on the GUI thread.
        model->geometry()->moveToThread(guiThread);
        // Qt lets an object be pushed only from the thread it lives in, so this cannot wait until
        // the GUI thread takes the model.
        model->moveToThread(guiThread);
        built = std::move(model);
    });
    TaskProgressDialog progress(m_progressOwner.data());
    progress.waitFor(&task, tr("Generating visualizer data..."));
    // The worker writes outOfMemory and built by reference, so both are read only after the wait.
    // The failure is thrown again here, and a cancelled build leaves built null and the old model
    // in use.
    if (outOfMemory)
        throw std::bad_alloc();
    if (!built)
        return;
    // The old model is destroyed here, so pointers taken earlier from model() or geometry() must
    // be fetched again.
    m_model = std::move(built);
    AProgramData::dumpMemUsage(this);
    Q_EMIT modelChanged();
}

void VisualizerProgramData::doUnload()
{
    // An empty model instead of none keeps model() and geometry() usable without a null check.
    m_model = std::make_unique<GCodeModel>();
    m_tracksLineStates = false;
}
