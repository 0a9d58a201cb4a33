#pragma once

#include "util/vector.h"

#include <QList>
#include <QString>
#include <QUuid>

// The automatic tool changer of one controller.
struct AtcSettings
{
    bool atcEnable = false;
    int atcType = 0;
    // An axis letter ("X" to "C"); another text is saved as "EMPTY".
    QString atcRotaryAxis = QStringLiteral("A");
    double atcToolUnloadOffsetX = 0;
    double atcToolUnloadOffsetY = 0;
    double atcToolUnloadOffsetZ = 0;
    double atcFastRateXY = 1200;
    double atcSlowRateXY = 1000;
    double atcFastRateZ = 2000;
    double atcSlowRateZ = 500;
    double atcRotaryRate = 3600;
    QString atcReleaseToolCommands = QStringLiteral("M9;G4P1");
    QString atcGrabToolCommands = QStringLiteral("M7;G4P1");
    QString atcMacroName = QStringLiteral("M6");
    QUuid atcMacroId;
};

// The tool-length measurement that can follow a tool change.
struct AtcToolMeasure
{
    bool atcToolMeasureEnable = false;
    double atcToolMeasureXPos = 0;
    double atcToolMeasureYPos = 0;
    double atcToolMeasureZPos = 0;
    double atcToolMeasureProbeXYSpeed = 2000;
    double atcToolMeasureProbeZSpeed = 1000;
    // A controller::AxisId value.
    int atcToolMeasureAxis = 2;
    double atcToolMeasureProbeSearchRate = 100;
    double atcToolMeasureProbePulloff = 1;
    double atcToolMeasureProbeLocateRate = 10;
    QString atcToolMeasureMacroName = QStringLiteral("M421");
    QUuid atcToolMeasureMacroId;
};

struct ToolsTableRow
{
    double length = 0;
    double radius = 0;
    // The tool change position X, Y, Z, A, kept in single precision.
    Vector4D position;
    QString description;
};

// Whoever edits the table keeps rows as long as toolTableSize: saving writes
// rows 1 to toolTableSize.
struct ToolsTable
{
    // No controller's tool table is this long: a larger size in the file is
    // damage, and reading it would take seconds and write hundreds of
    // megabytes back.
    static constexpr int MaxSize = 1000;

    int toolTableSize = 0;
    QList<ToolsTableRow> rows;
};

// What "cnc_cfg.ini" keeps of one controller.
struct CncConfig
{
    AtcSettings atcSettings;
    AtcToolMeasure atcToolMeasure;
    ToolsTable toolsTable;
};
