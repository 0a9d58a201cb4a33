#pragma once

#include "probeexecutor.h"

#include "gcode/programs/probeprogram.h"

#include <memory>
#include <optional>

class HeightMapData;

// The program that measures a height map. It owns the map, writes the
// probing G-code for its grid on every grouped change of the probe settings,
// and stores each probed height, relative to the reference point's probe of
// the same run, in the grid cell of its point.
//
// The text: a prologue (millimetres, absolute moves, the probing feed and
// the safe height; the reference point's move, probe and rise; "G54" last in
// machine coordinates), then three lines per grid point (move, probe, rise).
// The points run in a serpentine: row 0 by rising X, row 1 back, rows by
// rising Y. Points excluded in the map are jumped over while it runs. While
// it runs the probe settings are locked: a change is undone and the text
// stays, so that every height lands in the cell of its point.
// GUI thread only.
class HeightMapProbeProgram : public ProbeProgram
{
    Q_OBJECT
public:
    using ZTransform = ProbeExecutor::ZTransform;

    // A point of the text and the line within it.
    struct PointLine
    {
        int point;
        int line;
    };
    // A grid cell; both -1 when there is no grid.
    struct Cell
    {
        int row;
        int column;
    };

    explicit HeightMapProbeProgram(QObject *parent = nullptr);
    ~HeightMapProbeProgram() override;

    HeightMapData &heightMapData();
    const HeightMapData &heightMapData() const;
    // Applied to every raw probed Z; runs started later get a copy.
    void setZTransform(const ZTransform &transform);

    // Both follow the text last generated.
    int prologueLines() const;
    int linesPerPoint() const;

    // Integer division truncating toward zero, as for any line index.
    PointLine pointOfLine(int line) const;
    int lineOfPoint(int point) const;
    Cell cellOfPoint(int point) const;
    // Lines that are no grid point's (the prologue's) store nothing, and
    // neither do points outside the grid.
    void setMeasuredZ(int line, double z);

    QString pointText(double x, double y) const;
    QString prologueText() const;

    // Writes the text for the current probe settings and loads it.
    void generate();

    std::optional<QString> nextCommand() override;
    void onZMeasured(const ProbeExecutor::TCommand &command, double z);

protected:
    void doStart(ExecutionContext *context) override;
    void createExecutors(ExecutionContext *context) override;

private:
    class Impl;

    void onProbeSettingsChanged();
    void onProbeSettingsChangeRefused();
    void skipExcludedPoints();

    std::unique_ptr<Impl> d;
};
