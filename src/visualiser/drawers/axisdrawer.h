#pragma once

#include "visualiser/scene/shaderdrawable.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVector>

namespace controller {
class Axis;
}

// The colour of an axis by its id: X red, Y green, Z blue, A magenta,
// B yellow, C cyan, anything else white.
QColor axisColor(int axisId);

// One axis of the origin: its colour, and its name painted next to the end
// of the line in the overlay pass.
class AxisDrawer : public ShaderDrawable
{
    Q_OBJECT
public:
    // axis is borrowed; null draws white without a label.
    AxisDrawer(controller::Axis *axis, QObject *parent);

    // The setters only store: the drawer is rebuilt by whoever calls update().
    void setFontSizeRelative(bool relative) { m_fontSizeRelative = relative; }
    void setFontHeightAbsolute(int points) { m_fontHeightAbsolute = points; }
    void setFontHeightRelative(int percent) { m_fontHeightRelative = percent; }
    void setFontFamily(const QString &family) { m_fontFamily = family; }
    void setLength(float length) { m_length = length; }
    float length() const { return m_length; }
    // The drawer whose drawn size sizes a relative font; this one when null.
    void setScaleReference(AxisDrawer *reference) { m_scaleReference = reference; }
    AxisDrawer *scaleReference() const { return m_scaleReference; }
    void setLabelOffset(const QPoint &offset) { m_labelOffset = offset; }
    QPoint labelOffset() const { return m_labelOffset; }

    QColor color() const { return m_color; }
    QString label() const { return m_label; }
    controller::Axis *axis() const { return m_axis; }

    // A relative font is the given percentage of the drawn axis size in
    // pixels; an absolute one has the given point size.
    QFont labelFont(double pixelScale) const;
    // An arrow of the drawer's length along +X, its head in the XY plane; the
    // last vertex is the tip.
    QVector<VertexData> arrowVertices() const;

    // The label at the projected end of the line, moved by the label offset.
    void paintOverlay(QPainter *painter, const Matrix4x4 &matrix, double pixelScale) override;

private:
    controller::Axis *m_axis;
    bool m_fontSizeRelative = false;
    int m_fontHeightAbsolute = 0;
    int m_fontHeightRelative = 0;
    QString m_fontFamily;
    QPoint m_labelOffset { 3, -3 };
    QPointer<AxisDrawer> m_scaleReference;
    float m_length = 1.0f;
    QColor m_color;
    QString m_label;
};

// A linear axis: an arrow from the origin along the axis, the head of Y in
// the XY plane and that of Z in the XZ plane.
class LinearAxisDrawer : public AxisDrawer
{
    Q_OBJECT
public:
    LinearAxisDrawer(controller::Axis *axis, QObject *parent);

    bool updateData() override;

private:
    QVector<VertexData> m_arrow;
};

// The axis about which A turns: a dash-dot line of a set length from the
// origin, or stretched over the bounds of a drawable with a tenth of its
// length to spare at each end.
class RotaryAxisDrawer : public AxisDrawer
{
    Q_OBJECT
public:
    // The first axis drawer among the parent's children sizes the label.
    RotaryAxisDrawer(controller::Axis *axis, QObject *parent);

    void setSizeAuto(bool on) { m_sizeAuto = on; }
    bool isSizeAuto() const { return m_sizeAuto; }
    // Measured at each rebuild while it lives.
    void setBoundsSource(QObject *source) { m_boundsSource = source; }
    QObject *boundsSource() const { return m_boundsSource; }
    // A line of some length: no label is painted on a point.
    bool hasLine() const;

    bool updateData() override;
    // The label left of the end and a line lower.
    void paintOverlay(QPainter *painter, const Matrix4x4 &matrix, double pixelScale) override;

private:
    bool m_sizeAuto = false;
    QPointer<QObject> m_boundsSource;
};
