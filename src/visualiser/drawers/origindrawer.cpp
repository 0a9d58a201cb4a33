/*
 * Draws the origin square and the axes from the settings, in one of two layouts chosen by whether
 * the octant view is rotated. applySettings() first has the implementation object delete and
 * rebuild the drawables, then goes through the child list to style them, and last decides which
 * optional axis to show. Positions in axisDrawers carry meaning: the last step looks drawers up by
 * index, so the order in which initAxes() adds them must stay.
 */
#include "origindrawer.h"

#include "axisdrawer.h"
#include "controller/axes.h"
#include "controller/controller.h"
#include "machine/octantview.h"
#include "settings/mainsettings.h"

#include <QMatrix3x3>
#include <QPointer>
#include <QVector>

namespace {

const QVector3D originXAxis(1, 0, 0);
const QVector3D originZAxis(0, 0, 1);

bool isViewRotated()
{
    const OctantView *view = OctantView::instance();
    return view && view->isRotated();
}

} // namespace

class OriginDrawer::OriginDrawerImpl
{
public:
    OriginDrawerImpl(OriginDrawer *owner, controller::Axes *axes)
        : owner(owner)
        , axes(axes)
    { }

    // A child of the owner until it is destroyed.
    void adopt(ADrawable *drawable)
    {
        owner->children().append(drawable);
        // The deletions in initZero() and initAxes() rely on this: destruction itself takes the
        // drawable off the owner's child list, so no dangling pointer stays there. The owner is
        // the context object, so the connection ends with it.
        QObject::connect(drawable, &QObject::destroyed, owner,
            [owner = owner, drawable] { owner->removeChild(drawable); });
    }

    void initZero()
    {
        delete zero;
        zero = nullptr;
        zeroVertices.clear();

        const QVector3D red(1, 0, 0);
        const QVector3D corners[4]
            = { { 0.1f, 0.1f, 0 }, { -0.1f, 0.1f, 0 }, { -0.1f, -0.1f, 0 }, { 0.1f, -0.1f, 0 } };
        // In the rotated view the square lies in the XZ plane.
        const bool rotated = isViewRotated();
        const QMatrix3x3 turn = axisAngleRotation(originXAxis, -90);
        for (int i = 0; i < 4; ++i) {
            for (const QVector3D &corner : { corners[i], corners[(i + 1) % 4] }) {
                QVector3D p = corner;
                // Only the terms that a turn about X can make non-zero are written out: corner
                // (0.1, 0.1, 0) keeps its x, its y becomes about 0 and the 0.1 moves to z, with
                // the sign the turn gives it.
                if (rotated)
                    p = QVector3D(turn(0, 0) * p.x(), turn(1, 1) * p.y() + turn(1, 2) * p.z(),
                        turn(2, 1) * p.y() + turn(2, 2) * p.z());
                zeroVertices.append(VertexData { p, red, QVector3D(), VertexData::Line });
            }
        }

        zero = new ShaderDrawable(owner);
        // The lambda holds its own copy of the vertices, so clearing zeroVertices on the next
        // rebuild does not touch it.
        zero->setInitializer([vertices = zeroVertices](Vertexes &vertexes) {
            vertexes.lines.clear();
            vertexes.lines += vertices;
        });
        adopt(zero);
    }

    void initAxes()
    {
        qDeleteAll(axisDrawers);
        axisDrawers.clear();
        if (!axes)
            return;

        if (isViewRotated()) {
            // All six are made, though four are hidden below, so that applySettings() can use a
            // tailstock axis's id as an index.
            for (int i = 0; i < 6; ++i)
                addAxis(new LinearAxisDrawer(axes->at(i), owner));
            // X and Z lie in the XZ plane of the lathe's view.
            const QMatrix3x3 aboutX = axisAngleRotation(originXAxis, 90);
            const QMatrix3x3 aboutXThenZ = aboutX * axisAngleRotation(originZAxis, 90);
            for (int i : { 0, 1 })
                axisDrawers.at(i)->setRotationMatrix(aboutX);
            for (int i : { 3, 4, 5 })
                axisDrawers.at(i)->setRotationMatrix(aboutXThenZ);
            for (int i : { 1, 3, 4, 5 })
                axisDrawers.at(i)->setVisible(false);
        } else {
            for (int i = 0; i < 3; ++i)
                addAxis(new LinearAxisDrawer(axes->at(i), owner));
            // Added fourth, at index 3, where applySettings() looks for it; it stays hidden until
            // that call finds axis A enabled.
            auto *rotary = new RotaryAxisDrawer(axes->a(), owner);
            rotary->setVisible(false);
            addAxis(rotary);
        }
    }

    void addAxis(AxisDrawer *drawer)
    {
        axisDrawers.append(drawer);
        adopt(drawer);
    }

    OriginDrawer *owner;
    controller::Axes *axes;
    ShaderDrawable *zero = nullptr;
    QVector<VertexData> zeroVertices;
    QVector<AxisDrawer *> axisDrawers;
    // Kept across rebuilds, so each new rotary drawer gets the same source; it becomes null when
    // the source is destroyed.
    QPointer<QObject> boundsSource;
};

OriginDrawer::OriginDrawer(controller::Controller *controller, QObject *parent)
    : CompositeDrawable(parent)
    , m_impl(std::make_unique<OriginDrawerImpl>(
          this, controller ? controller->axes.object() : nullptr))
{ }

OriginDrawer::~OriginDrawer() = default;

void OriginDrawer::applySettings(MainSettings *settings)
{
    m_impl->initZero();
    m_impl->initAxes();

    for (ADrawable *child : qAsConst(children())) {
        auto *drawable = qobject_cast<ShaderDrawable *>(child);
        if (!drawable)
            continue;
        drawable->setLineWidth(settings->lineWidth.value());
        auto *rotary = qobject_cast<RotaryAxisDrawer *>(drawable);
        // The A line takes its length from its own settings further down, so the common arrow
        // sizing is left out for it.
        if (!rotary) {
            drawable->setSizeRelative(settings->axesSizeRelative.value());
            // The setting is a percentage: 50 gives a factor of 0.5.
            drawable->setRelativeFactor(settings->axesLengthRelative.value() / 100.0);
            drawable->setScale(settings->axesLengthAbsolute.value());
        }
        if (auto *axis = qobject_cast<AxisDrawer *>(drawable)) {
            axis->setFontSizeRelative(settings->axesFontSizeRelative.value());
            axis->setFontHeightAbsolute(settings->axesFontHeightAbsolute.value());
            axis->setFontHeightRelative(settings->axesFontHeightRelative.value());
            axis->setFontFamily(settings->axesFontFamily.value());
        }
        if (rotary) {
            rotary->setLength(float(settings->rotationLengthAxisA.value()));
            rotary->setSizeAuto(settings->axesAxisASizeAuto.value());
            rotary->setBoundsSource(m_impl->boundsSource);
        }
    }

    const QVector<AxisDrawer *> &drawers = m_impl->axisDrawers;
    controller::Axes *axes = m_impl->axes;
    // Without axes the drawer list is empty, and at(3) below would be out of range.
    if (!axes)
        return;
    if (!isViewRotated()) {
        const controller::Axis *a = axes->a();
        drawers.at(3)->setVisible(a && a->isEnabled() && !settings->isTanBladeWithRotaryShown());
        return;
    }
    const QString tailstock = settings->latheTailstockAxis.value();
    const controller::Axis *axis = tailstock.isEmpty() ? nullptr : axes->byName(tailstock);
    if (axis) {
        // Relies on the id being from 0 to 5 and on the six drawers standing in axis order: id 4
        // shows the fifth drawer, which initAxes() had hidden.
        AxisDrawer *drawer = drawers.at(int(axis->id()));
        drawer->setLength(3.0f);
        drawer->setVisible(true);
    }
}

QObject *OriginDrawer::boundsSource() const { return m_impl->boundsSource; }

void OriginDrawer::setBoundsSource(QObject *source)
{
    m_impl->boundsSource = source;
    for (ADrawable *child : qAsConst(children())) {
        if (auto *rotary = qobject_cast<RotaryAxisDrawer *>(child)) {
            rotary->setBoundsSource(m_impl->boundsSource);
            rotary->update();
        }
    }
}
