#pragma once

#include "gcode/aprogramdata.h"
#include "gcode/motionplanner.h"
#include "util/asynctask.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class IOverriding;
class PlannerParser;

namespace controller {
class CncDataProvider;
}

// Keeps the estimated duration of the active program. Every trigger (new or
// changed program data, the feed or rapid override's wanted value or its
// switch) asks through scheduleUpdate, which folds a burst of requests into
// one estimate on a later turn of the event loop. The estimate walks the
// whole program through the motion planner, set up with the controller's
// rates and accelerations, on a thread of its own behind a progress dialog.
class EstimatedTimeUpdater : public QObject
{
    Q_OBJECT

public:
    // Applies the owner's display settings (arcs) to the walk of each estimate.
    using Configurator = std::function<void(PlannerParser *parser)>;

    // provider and overriding are borrowed; the overrides' values must exist.
    EstimatedTimeUpdater(
        controller::CncDataProvider *provider, IOverriding *overriding, QObject *parent);
    ~EstimatedTimeUpdater() override;

    // Follows this data from now on (null: none) and asks for an estimate.
    void setProgramData(AProgramDataLines *data);
    AProgramDataLines *programData() const { return m_programData; }

    void setConfigurator(Configurator configurator);
    const Configurator &configurator() const { return m_configurator; }

    // One estimate on a later turn of this thread's event loop, after every
    // request made before it runs.
    void scheduleUpdate();

    // Runs one estimate now and announces it. An estimate asked for while
    // one waits for its task runs right after it.
    virtual void update();

    // The motion planner set up with the controller's settings and the
    // overrides; nothing when the configuration lacks a setting the
    // estimate needs (no controller read yet).
    std::optional<MotionPlanner> plannerForController() const;

    // The estimate's work on the task's thread: every batch of the planner,
    // in order, into the calculator. Both must outlive the task's run.
    static AsyncTask::Work workFunction(PlannerParser &planner, MotionPlanner &calculator);

    controller::CncDataProvider *dataProvider() const { return m_provider; }
    IOverriding *overriding() const { return m_overriding; }

Q_SIGNALS:
    void timeUpdated(qlonglong milliseconds);

private:
    void followOverrides();
    // The estimate in milliseconds; 0 without lines or settings.
    qint64 estimate();

    controller::CncDataProvider *m_provider;
    IOverriding *m_overriding;
    QPointer<AProgramDataLines> m_programData;
    Configurator m_configurator;
    bool m_estimating = false;
    bool m_requestedMeanwhile = false;
    // A configuration without the needed settings is reported once until an
    // estimate succeeds again.
    bool m_missingSettingReported = false;
};
