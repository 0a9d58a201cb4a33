#include "octantview.h"

#include "aapplication.h"

namespace {

// Each octant's orientation, column by column.
constexpr OctantView::Matrix octantMatrices[4] = {
    // (x, -z, y): a quarter turn about X.
    { 1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1 },
    // (-z, y, x): a quarter turn about Y.
    { 0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1 },
    // (z, -y, x): a half turn about the diagonal of X and Z.
    { 0, 0, 1, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1 },
    // The identity.
    { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 },
};

} // namespace

OctantView::OctantView(QObject *parent)
    : QObject(parent)
{
    apply(0);
}

OctantView *OctantView::instance()
{
    const AApplication *application = AApplication::instance();
    return application ? application->octantView() : nullptr;
}

void OctantView::setOctant(int octant)
{
    if (octant == m_octant || octant < 0 || octant > 3)
        return;
    apply(octant);
}

void OctantView::apply(int octant)
{
    m_octant = octant;
    m_octantSigns = { 1, octant == 2 ? -1.0f : 1.0f, 1 };
    m_matrix = octantMatrices[octant];
    updateAxisSigns();
    Q_EMIT changed();
}

void OctantView::setMachineAxisSigns(float x, float y, float z)
{
    m_machineSigns = { x, y, z };
    updateAxisSigns();
}

void OctantView::updateAxisSigns()
{
    for (std::size_t i = 0; i < m_axisSigns.size(); ++i)
        m_axisSigns[i] = m_octantSigns[i] * m_machineSigns[i];
}
