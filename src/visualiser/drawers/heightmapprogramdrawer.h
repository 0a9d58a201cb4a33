#pragma once

#include "programdrawer.h"

#include <memory>

class HeightMapBorderDrawer;
class HeightMapData;
class HeightMapGridDrawer;
class HeightMapInterpolationDrawer;
class HeightMapProbeProgram;

// The drawer of the height-map probing program: instead of a tool path it
// shows the program's height map (border, probe points, interpolated
// surface), each part as the map's draw settings say, with the settings'
// line width and the theme's point colours. The parts are drawn only once
// the services have been handed down.
class HeightmapProgramDrawer : public ProgramDrawer
{
    Q_OBJECT
public:
    explicit HeightmapProgramDrawer(HeightMapProbeProgram *program);
    ~HeightmapProgramDrawer() override;

    HeightMapProbeProgram *probeProgram() const { return m_probeProgram; }
    HeightMapData *heightMap() const { return m_heightMap; }
    HeightMapBorderDrawer *borderDrawer() const { return m_border.get(); }
    HeightMapGridDrawer *gridDrawer() const { return m_grid.get(); }
    HeightMapInterpolationDrawer *interpolationDrawer() const { return m_interpolation.get(); }

    void applyLineWidth();
    void applyVisibility();
    void applyColors();

protected:
    void onInitDone() override;

private:
    HeightMapProbeProgram *m_probeProgram;
    HeightMapData *m_heightMap;
    std::unique_ptr<HeightMapBorderDrawer> m_border;
    std::unique_ptr<HeightMapGridDrawer> m_grid;
    std::unique_ptr<HeightMapInterpolationDrawer> m_interpolation;
};
