#pragma once

#include "controller/tool.h"

#include <QList>
#include <QString>
#include <QStringList>

// The tangential-blade values of a task, as a new task starts with them.
struct TanBladeTaskAttributes
{
    // Nothing in the system sets it; kept for the files that carry it.
    bool tanBlade = false;
    double tanBladeFeedRate = -1.0;
    double tanBladeTurnRate = -1.0;
    double tanBladeActivationAngle = 15.0;
    double workpieceSurfaceZCoord = 0.0;
    double cutDepth = 0.0;
    double divingRate = 100.0;
    double safeZ = 20.0;
    double arcTollerance = 0.025;
};

// The settings of one task of a task list, as a new task starts with them.
struct TaskAttributes : TanBladeTaskAttributes
{
    QString gcodeFile;
    bool toolChange = false;
    int toolNumber = 1;
    controller::Tool::ToolType mode = controller::Tool::Milling;
    bool setLaserHeight = false;
    double laserHeight = 0.0;
    bool pauseBeforeTaskStart = true;
    bool macroCallBefore = false;
    bool macroCallAfter = false;
    // Macro ids (uuid texts).
    QStringList macroBefore;
    QStringList macroAfter;
    // 0 for a manual change; otherwise the tool-change and tool-measure macros run.
    int toolChangeType = 0;
    bool moveToToolChangePosition = true;
    QString toolChangeMacro;
    QString toolMeasureMacro;
    // Executive node ids.
    QList<int> selectedExecutors;
    bool overrideWorkProfile = false;
    int workProfile = 0;
    bool overrideXYFeedRate = false;
    int xyFeedRate = 1000;

    // The node ids joined by ",".
    QString selectedExecutorsText() const;
    // Split at ",", empty parts dropped, a part that is no number read as 0.
    void setSelectedExecutorsText(const QString &text);
};
