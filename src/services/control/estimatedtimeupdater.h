#pragma once

#include "gcode/aprogramdata.h"
#include "util/asynctask.h"

#include <QObject>
#include <QPointer>

class IOverriding;
class MotionPlanner;
class PlannerParser;

namespace controller {
class CncDataProvider;
}

// Keeps the estimated duration of the active program. Every trigger (new or
// changed program data, the feed or rapid override's wanted value or its
// switch) asks through scheduleUpdate, which folds a burst of requests into
// one estimate on a later turn of the event loop.
class EstimatedTimeUpdater : public QObject
{
    Q_OBJECT

public:
    // provider and overriding are borrowed; the overrides' values must exist.
    EstimatedTimeUpdater(
        controller::CncDataProvider *provider, IOverriding *overriding, QObject *parent);
    ~EstimatedTimeUpdater() override;

    // Follows this data from now on (null: none) and asks for an estimate.
    void setProgramData(AProgramDataLines *data);
    AProgramDataLines *programData() const { return m_programData; }

    // One estimate on a later turn of this thread's event loop, after every
    // request made before it runs.
    void scheduleUpdate();

    // The estimate's work on the task's thread: every batch of the planner,
    // in order, into the calculator. Both must outlive the task's run.
    static AsyncTask::Work workFunction(PlannerParser &planner, MotionPlanner &calculator);

    controller::CncDataProvider *dataProvider() const { return m_provider; }
    IOverriding *overriding() const { return m_overriding; }

Q_SIGNALS:
    void timeUpdated(qlonglong milliseconds);

protected:
    // Runs one estimate. Nothing is estimated yet.
    virtual void update();

private:
    void followOverrides();

    controller::CncDataProvider *m_provider;
    IOverriding *m_overriding;
    QPointer<AProgramDataLines> m_programData;
};
