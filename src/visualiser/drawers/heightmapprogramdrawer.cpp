/*
 * Adds a height map's border, grid and interpolated mesh to the drawing of its probe program and
 * keeps their look in step with the settings. The constructor only creates the three drawables;
 * onInitDone() connects the signals, applies the settings once and then enters the drawables in
 * children(). Line width and colours come from the main settings, visibility from the map's own
 * draw settings.
 */
#include "heightmapprogramdrawer.h"

#include "heightmapdrawables.h"
#include "machine/heightmapdata.h"
#include "machine/heightmapprobeprogram.h"
#include "machine/heightmapsettings.h"
#include "settings/mainsettings.h"

// The drawables are built from m_heightMap, so the class must declare that member before them.
HeightmapProgramDrawer::HeightmapProgramDrawer(HeightMapProbeProgram *program)
    : ProgramDrawer(program)
    , m_probeProgram(program)
    , m_heightMap(&program->heightMapData())
    , m_border(std::make_unique<HeightMapBorderDrawer>(m_heightMap))
    , m_grid(std::make_unique<HeightMapGridDrawer>(m_heightMap))
    , m_interpolation(std::make_unique<HeightMapInterpolationDrawer>(m_heightMap))
{ }

HeightmapProgramDrawer::~HeightmapProgramDrawer()
{
    // The list was given plain pointers to the drawables owned here, so it is emptied before they
    // are deleted.
    children().clear();
    m_border.reset();
    m_grid.reset();
    m_interpolation.reset();
}

// Without main settings the drawables keep the width they have.
void HeightmapProgramDrawer::applyLineWidth()
{
    const MainSettings *settings = mainSettings();
    if (!settings)
        return;
    const double width = settings->lineWidth.value();
    m_border->setLineWidth(width);
    m_grid->setLineWidth(width);
    m_interpolation->setLineWidth(width);
}

void HeightmapProgramDrawer::applyVisibility()
{
    const HeightMapDrawSettings &draw = m_heightMap->drawSettings();
    m_border->setVisible(draw.showBorder.value());
    m_grid->setVisible(draw.showGrid.value());
    m_interpolation->setVisible(draw.showInterpolation.value());
}

void HeightmapProgramDrawer::applyColors()
{
    const MainSettings *settings = mainSettings();
    if (!settings)
        return;
    // A name missing from the theme gives an invalid colour, drawn black.
    const auto themeColor = [settings](const char *key) {
        QColor color;
        color.setNamedColor(settings->colour(QLatin1String(key)));
        return color;
    };
    m_grid->setBaseColor(themeColor("HeightmapPointBase"));
    m_grid->setMeasuredColor(themeColor("HeightmapMeasuredPoint"));
    m_grid->setSelectedColor(themeColor("HeightmapSelectedPoint"));
    m_grid->setExcludedColor(themeColor("HeightmapExcludedPoint"));
    m_grid->update();
}

void HeightmapProgramDrawer::onInitDone()
{
    ProgramDrawer::onInitDone();
    if (MainSettings *settings = mainSettings()) {
        connect(settings->lineWidth.events(), &AttrEvents::changed, this,
            &HeightmapProgramDrawer::applyLineWidth);
        connect(settings->Colors.events(), &AttrEvents::changed, this,
            &HeightmapProgramDrawer::applyColors);
    }
    // The signals report later changes only, so the current values are applied by hand.
    applyColors();
    connect(m_heightMap->drawSettings().events(), &AttrEvents::changed, this,
        &HeightmapProgramDrawer::applyVisibility);
    applyLineWidth();
    applyVisibility();
    // Entered last, when colours, widths and visibility have been applied.
    children() << m_border.get() << m_grid.get() << m_interpolation.get();
}
