#pragma once

#include "services/mainproviderinheritable.h"
#include "visualiser/scene/shaderdrawable.h"

#include <QPointF>
#include <QVector3D>

#include <vector>

class HeightMapData;

// A height map in the 3D view, in work coordinates: a map probed in machine
// coordinates is shifted in X and Y by minus the controller's work offset,
// never in Z. The box for fitting the view is the border as stored, without
// that shift. The map is borrowed and must outlive the drawable.
class HeightMapDrawable : public ShaderDrawable, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit HeightMapDrawable(HeightMapData *map);

    HeightMapData *heightMap() const { return m_map; }
    void updateBounds();
    Bounds localBounds() override;

protected:
    // What is added to a stored X and Y to place it in the scene.
    QPointF sceneShift() const;
    // Calls the subclass's slot on every change of the work offset, when
    // there is a controller to report one.
    template <class Drawer> void followWorkOffset(void (Drawer::*slot)());

private:
    HeightMapData *m_map;
    Bounds m_localBounds;
};

// The probed rectangle as a red outline at Z 0.
class HeightMapBorderDrawer : public HeightMapDrawable
{
    Q_OBJECT
public:
    explicit HeightMapBorderDrawer(HeightMapData *map);

    void updateBorder();
    bool updateData() override;

private:
    double m_x = 0;
    double m_y = 0;
    double m_width = 0;
    double m_height = 0;
};

// The probe points: a measured one as a dot at its height, one still to be
// probed as a bar from Z top to Z bottom (with a bar at the reference point
// while any is left), and the measured surface as a blue mesh.
class HeightMapGridDrawer : public HeightMapDrawable
{
    Q_OBJECT
public:
    static constexpr double pointSize = 4;

    explicit HeightMapGridDrawer(HeightMapData *map);

    void updateSettings();
    // The caller updates once after setting all four.
    void setBaseColor(const QColor &color);
    void setMeasuredColor(const QColor &color);
    void setSelectedColor(const QColor &color);
    void setExcludedColor(const QColor &color);
    // The selected colour wins over the excluded one.
    QVector3D pointColor(int row, int column, const QVector3D &defaultColor) const;

    bool updateData() override;

private:
    QPointF gridPoint(int row, int column, double stepX, double stepY, const QPointF &shift) const;

    double m_x = 0;
    double m_y = 0;
    double m_width = 0;
    double m_height = 0;
    double m_zTop = 0;
    double m_zBottom = 0;
    QVector3D m_baseColor;
    QVector3D m_measuredColor;
    QVector3D m_selectedColor;
    QVector3D m_excludedColor;
};

// A denser mesh over the border, interpolated bicubically from the measured
// points and coloured by height: red at the highest, blue at the lowest.
class HeightMapInterpolationDrawer : public HeightMapDrawable
{
    Q_OBJECT
public:
    // Counts of interpolated points beyond this (or below 1) give no mesh.
    static constexpr int maximumPoints = 1000;

    explicit HeightMapInterpolationDrawer(HeightMapData *map);

    // Runs on changes of the data and the draw settings only, not per frame.
    void interpolate();
    // NaN outside the interpolated grid.
    double value(int row, int column) const;
    int rowCount() const { return m_rows; }
    int columnCount() const { return m_columns; }
    // NaN when no value is a number.
    double highest() const { return m_highest; }
    double lowest() const { return m_lowest; }

    bool updateData() override;

private:
    double m_originX = 0;
    double m_originY = 0;
    double m_width = 0;
    double m_height = 0;
    double m_highest = 0;
    double m_lowest = 0;
    int m_rows = 0;
    int m_columns = 0;
    // Row by row.
    std::vector<double> m_values;
};
