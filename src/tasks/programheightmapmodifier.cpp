/*
 * Rewrites a program's text along a probed height map and exchanges the result with the text in
 * the program's data. A finished load of the visualizer data, or an outside call, leads to setUse,
 * which swaps back, drops an outdated correction, or goes on to apply. There a cached correction
 * is reused or modify computes a new one on a worker thread. The member modified holds whichever
 * text is not in place, and swapped tells which one that is. The progress dialog keeps the event
 * loop running, so setUse can be entered again during a computation and then only notes the wish.
 */
#include "programheightmapmodifier.h"

#include "visualizerprogramdata.h"

#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "gcode/gcodemodel.h"
#include "gcode/gcodeprogramdata.h"
#include "gcode/heightmapprogramwriter.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/probeprogram.h"
#include "gcode/programs/programwithdata.h"
#include "gui/taskprogressdialog.h"
#include "machine/applicationcontroller.h"
#include "machine/heightmapdata.h"
#include "machine/heightmapprobeprogram.h"
#include "machine/heightmapsettings.h"
#include "util/cancelexception.h"
#include "util/deferredcall.h"
#include "util/doubletable.h"
#include "util/threadtask.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <new>
#include <optional>

namespace {

// a equals b within a relative 1e-12.
bool nearlyEqual(double a, double b)
{
    // The smaller magnitude sets the scale, so 0 matches only an exact 0. For 100 and
    // 100.00000000001 the left side is about 10 and the right side 100, which counts as equal.
    return std::fabs(a - b) * 1e12 <= std::min(std::fabs(a), std::fabs(b));
}

bool sameHeightMap(const HeightMapData &a, const HeightMapData &b)
{
    const ProbeSettings &pa = a.probeSettings();
    const ProbeSettings &pb = b.probeSettings();
    const QRectF ra = pa.border.value();
    const QRectF rb = pb.border.value();
    // Only the border, which is floating point, gets the tolerance; the grid and the point counts
    // are compared with ==.
    return a.grid() == b.grid() && nearlyEqual(ra.x(), rb.x()) && nearlyEqual(ra.y(), rb.y())
        && nearlyEqual(ra.width(), rb.width()) && nearlyEqual(ra.height(), rb.height())
        && pa.gridX.value() == pb.gridX.value() && pa.gridY.value() == pb.gridY.value();
}

} // namespace

class ProgramHeightMapModifier::ProgramHeightMapModifierImpl
{
public:
    ProgramHeightMapModifierImpl(ProgramHeightMapModifier *q, ActiveProgramHolder *holder,
        ProgramWithData *program, QWidget *parentWidget)
        : q(q)
        , holder(holder)
        , program(program)
        , parentWidget(parentWidget)
    { }

    // Null once the program has gone or when its data is of another type, so callers test the
    // result each time.
    ProgramData *programData() const
    {
        return program ? qobject_cast<ProgramData *>(program->data()) : nullptr;
    }
    const HeightMapData *probedMap() const
    {
        const auto *probe = qobject_cast<const HeightMapProbeProgram *>(holder->probeProgram());
        return probe ? &probe->heightMapData() : nullptr;
    }

    void setUse(bool use);
    void apply();
    // The corrected text of the program, or nothing when the operator
    // aborted or the correction failed.
    std::optional<QString> modify(ProgramData *data, VisualizerProgramData *visualizer);
    void dismiss();
    void swapModifiedData();
    void deleteModifiedData();
    void followProgramData(ProgramData *data);
    void onVisualizerDataLoaded();

    ProgramHeightMapModifier *q;
    ActiveProgramHolder *holder;
    QPointer<ProgramWithData> program;
    HeightMapData heightMap;
    QPointer<QWidget> parentWidget;
    // True while the corrected text is in the program's data; modified then holds the text as
    // loaded. With modified set and this false, the correction is a cache waiting for its next
    // use.
    bool swapped = false;
    QPointer<GCodeProgramData> modified;
    // Context object of the connections made in followProgramData, so that one disconnect drops
    // them without touching other connections to the data.
    QObject receiver;
    UseDelegate useDelegate;
    // A change asked for while a correction is computed, and carried out
    // after it: the map must not change under the worker.
    bool applying = false;
    std::optional<bool> useAskedMeanwhile;
};

ProgramHeightMapModifier *ProgramHeightMapModifier::instance(
    QWidget *parentWidget, ActiveProgramHolder *holder)
{
    if (!holder)
        return nullptr;
    ProgramWithData *program = holder->activeProgram();
    if (!program || qobject_cast<ProbeProgram *>(program))
        return nullptr;
    // An existing modifier comes back with its delegate, its cache and its first dialog parent;
    // the widget passed now is not used.
    if (auto *found = program->findChild<ProgramHeightMapModifier *>())
        return found;
    return new ProgramHeightMapModifier(parentWidget, holder);
}

ProgramHeightMapModifier::ProgramHeightMapModifier(
    QWidget *parentWidget, ActiveProgramHolder *holder)
    : QObject(holder->activeProgram())
    , d(new ProgramHeightMapModifierImpl(this, holder, holder->activeProgram(), parentWidget))
{
    ProgramData *data = d->programData();
    if (!data)
        return;
    connect(data, &AProgramData::childCreated, this, [this](AProgramData *child) {
        if (auto *visualizer = qobject_cast<VisualizerProgramData *>(child)) {
            connect(
                visualizer, &AProgramData::dataLoad, this, [this] { d->onVisualizerDataLoaded(); });
        }
    });
}

ProgramHeightMapModifier::~ProgramHeightMapModifier() { delete d; }

void ProgramHeightMapModifier::setUseDelegate(UseDelegate useDelegate)
{
    d->useDelegate = std::move(useDelegate);
}

void ProgramHeightMapModifier::setUse(bool use) { d->setUse(use); }

void ProgramHeightMapModifier::ProgramHeightMapModifierImpl::onVisualizerDataLoaded()
{
    if (!useDelegate)
        return;
    // While the probe program is active the answer counts as no, and a correction in place is
    // taken out.
    const bool use = useDelegate() && !holder->isProbeProgramActive();
    setUse(use);
}

void ProgramHeightMapModifier::ProgramHeightMapModifierImpl::setUse(bool use)
{
    if (applying) {
        useAskedMeanwhile = use;
        return;
    }
    // The swap rebuilds the tool path, whose load would ask again.
    UseDelegate delegate = std::move(useDelegate);
    // A moved-from std::function is not guaranteed to be empty, and onVisualizerDataLoaded relies
    // on the empty state to stay out while the swap runs.
    useDelegate = nullptr;
    DeferredCall restoreDelegate([this, &delegate] { useDelegate = std::move(delegate); });

    if (!use) {
        if (swapped)
            dismiss();
        return;
    }
    const HeightMapData *probed = probedMap();
    if (!probed) {
        qWarning().noquote() << "[hmap_mod]"
                             << "No height map to apply";
        return;
    }
    if (swapped) {
        // A later apply lays the program on the new map.
        if (!sameHeightMap(*probed, heightMap))
            dismiss();
        return;
    }
    // After a dismissal above, the outdated correction is still in modified and is dropped here on
    // the next call. heightMap still describes the map it was computed for, so this comparison
    // must come before the assignment below.
    if (modified && !sameHeightMap(*probed, heightMap)) {
        qDebug().noquote() << "[hmap_mod]"
                           << "deleteModifiedData" << this << program.data();
        deleteModifiedData();
    }
    heightMap.assign(*probed);
    apply();
}

void ProgramHeightMapModifier::ProgramHeightMapModifierImpl::apply()
{
    ProgramData *data = programData();
    QPointer<VisualizerProgramData> visualizer
        = data ? data->findChild<VisualizerProgramData *>() : nullptr;
    if (!visualizer || !visualizer->isLoadingOrLoaded())
        return;
    qDebug().noquote() << "[hmap_mod]"
                       << "apply" << this << program.data() << modified.data();
    if (!modified) {
        // The tool path must be that of the text as it is now.
        if (visualizer->isRefreshScheduled())
            visualizer->reload(true);
        // Stricter than the first test: a cached text can be swapped in while the tool path is
        // still loading, but the writer needs the finished model. The pointer is tested again
        // because the reload may have deleted the visualizer data.
        if (!visualizer || !visualizer->isLoaded())
            return;
        applying = true;
        std::optional<QString> text = modify(data, visualizer);
        applying = false;
        // The program may have gone while the dialog ran the event loop.
        data = programData();
        if (!text || !data) {
            deleteModifiedData();
            if (visualizer)
                visualizer->reload(true);
        } else {
            modified = new GCodeProgramData(data, program);
            modified->unload();
            modified->loadText(std::move(*text));
        }
        // The wish is emptied before it is carried out, so the nested call finds none. If false
        // was asked, the new text stays in modified as a cache; if true was asked for the same
        // map, the nested apply skips the computation and swaps.
        if (const std::optional<bool> asked = std::exchange(useAskedMeanwhile, std::nullopt)) {
            setUse(*asked);
            return;
        }
        if (!modified)
            return;
    }
    swapModifiedData();
    followProgramData(data);
}

std::optional<QString> ProgramHeightMapModifier::ProgramHeightMapModifierImpl::modify(
    ProgramData *data, VisualizerProgramData *visualizer)
{
    const GCodeModel &model = *visualizer->model();
    QRectF border = heightMap.probeSettings().border.value();
    // The map is probed in machine coordinates, the program runs in work
    // coordinates. Read here: the status changes on this thread meanwhile.
    if (heightMap.probeSettings().coordType.value() == 1) {
        const controller::Controller *cnc = applicationController();
        const controller::CncStatus *status = cnc ? cnc->status.object() : nullptr;
        if (status)
            border.translate(-double(status->workOffset()[0]), -double(status->workOffset()[1]));
    }
    const HeightMapDrawSettings &draw = heightMap.drawSettings();
    // The setting counts points, and n points enclose n - 1 intervals: 5 points over a width of
    // 100 give a step of 25. The count must therefore be at least 2.
    const auto stepX = float(border.width() / (draw.interpolationStepX.value() - 1));
    const auto stepY = float(border.height() / (draw.interpolationStepY.value() - 1));
    HeightMapProgramWriter writer(border, stepX, stepY, &heightMap.grid());

    QString text;
    bool written = false;
    bool outOfMemory = false;
    // Declared after text, written and outOfMemory, which the worker sets through references, so
    // that it is destroyed before them on every way out, cancelling included.
    ThreadTask task(data->lineCount());
    data->addUser(&task);
    // A rebuild of the tool path while it is read ends the task first.
    visualizer->addUser(&task);
    task.run([&](AsyncTask *running) {
        QElapsedTimer timer;
        timer.start();
        // Nothing may leave the thread's function.
        try {
            written = writer.write(*data, model, running, text);
        } catch (const std::bad_alloc &) {
            outOfMemory = true;
            return;
        }
        qDebug().noquote() << "[hmap_mod]"
                           << "Program modification time: " << this << timer.elapsed();
    });
    TaskProgressDialog progress(parentWidget.data());
    try {
        progress.waitFor(&task, ProgramHeightMapModifier::tr("Modifying G-code program...."));
    } catch (const CancelException &) {
        return std::nullopt;
    }
    // The worker's results are read only after the wait has ended. A failure is logged while a
    // cancel is not, but apply treats both alike.
    if (outOfMemory || !written) {
        qWarning().noquote() << "[hmap_mod]"
                             << (outOfMemory ? QStringLiteral("Out of memory") : writer.error());
        return std::nullopt;
    }
    return text;
}

void ProgramHeightMapModifier::ProgramHeightMapModifierImpl::dismiss()
{
    if (!swapped)
        return;
    qDebug().noquote() << "[hmap_mod]"
                       << "dismiss" << this << program.data();
    swapModifiedData();
}

void ProgramHeightMapModifier::ProgramHeightMapModifierImpl::swapModifiedData()
{
    qDebug().noquote() << "[hmap_mod]"
                       << "swapModifiedData" << this << (swapped ? "true" : "false");
    ProgramData *data = programData();
    if (!data || !modified)
        return;
    // The flag is flipped before the exchange, so that whatever reacts to the swap already sees
    // the new state. Calling this twice puts the first text back.
    swapped = !swapped;
    data->swapData(modified);
}

void ProgramHeightMapModifier::ProgramHeightMapModifierImpl::deleteModifiedData()
{
    qDebug().noquote() << "[hmap_mod]"
                       << "deleteModifiedData" << this << program.data();
    // Only the unload of the data can come here while the correction is in place. The flag is then
    // just reset, with no swap back, as the text in place is going too.
    swapped = false;
    delete modified.data();
}

void ProgramHeightMapModifier::ProgramHeightMapModifierImpl::followProgramData(ProgramData *data)
{
    // Runs after each swap made by apply, so the earlier connections go first; otherwise the
    // handlers would pile up.
    QObject::disconnect(data, nullptr, &receiver, nullptr);
    QObject::connect(data, &AProgramData::dataUnload, &receiver, [this] { deleteModifiedData(); });
    // An edit of the text as loaded makes the cached correction outdated. The test of swapped
    // keeps line signals from the corrected text from deleting the other one.
    const auto editWhileNotInPlace = [this] {
        if (!swapped)
            deleteModifiedData();
    };
    QObject::connect(data, &AProgramDataLines::insertEnd, &receiver, editWhileNotInPlace);
    QObject::connect(data, &AProgramDataLines::removeEnd, &receiver, editWhileNotInPlace);
    QObject::connect(data, &AProgramDataLines::lineChanged, &receiver, editWhileNotInPlace);
}
