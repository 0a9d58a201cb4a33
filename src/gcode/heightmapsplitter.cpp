/*
 * Copies tool-path pieces into reused storage and cuts those that move in XY at grid-sized steps.
 * splitRange clears the storage and feeds the pieces to addSegment, which stores an uncut copy
 * that subXY then shortens and continues. m_last links the two: subXY works on the copy made just
 * before it, so it must not be called on its own. Copies are paid for from the budget before they
 * are made.
 */
#include "heightmapsplitter.h"

#include "vector3dmath.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int CancelCheckMask = (1 << 14) - 1;

} // namespace

HeightMapSplitter::HeightMapSplitter(float maxStepX, float maxStepY)
    : m_maxStepX(maxStepX)
    , m_maxStepY(maxStepY)
{ }

bool HeightMapSplitter::splitRange(const GeometryLines &lines, int first, int last)
{
    m_pieces.reset();
    m_last = nullptr;
    for (int i = first; i <= last; ++i) {
        if (!addSegment(lines.piece(i))) {
            m_pieces.reset();
            m_last = nullptr;
            return false;
        }
    }
    return true;
}

bool HeightMapSplitter::addSegment(const LineSegment &piece)
{
    if (!m_budget.take(1))
        return false;
    copyOf(piece);
    return piece.state().isZOnly() || subXY(piece);
}

bool HeightMapSplitter::subXY(const LineSegment &piece)
{
    const Vector3D d = v3::sub(piece.end(), piece.start());
    const float len = v3::length(d);
    if (std::isnan(len))
        return true;
    double step;
    // The axis that uses up its spacing first sets the step, measured along the 3D move. With
    // spacing 1 by 1, a move of (3, 4, 0) has length 5 and Y leads: 1 / (4 / 5) = 1.25, so n is 4
    // and each piece covers 0.75 in X and 1 in Y.
    if (double(m_maxStepX / m_maxStepY) > std::fabs(double(d[0])) / std::fabs(double(d[1])))
        step = m_maxStepY / (d[1] / len);
    else
        step = m_maxStepX / (d[0] / len);
    step = std::fabs(step);
    if (std::isnan(step)) {
        qDebug().noquote() << "[subXY]"
                           << "ERROR length:" << piece.start() << piece.end() << step;
        return true;
    }
    // A zero or infinite spacing would ask for endless pieces.
    if (!(step > 0) || std::isinf(step))
        return true;
    const int n = int(std::min(double(len) / step, double(std::numeric_limits<int>::max())));
    if (n < 1)
        return true;
    // The n - 1 cuts and a shorter rest are taken before any is made: a move
    // far beyond the budget costs neither time nor memory.
    if (!m_budget.take(n))
        return false;
    const Vector3D unit = v3::dot(d, d) > 0 ? v3::scaled(d, 1.0f / len) : d;
    const Vector3D stepVector = v3::scaled(unit, float(step));
    for (int k = 1; k <= n; ++k) {
        if ((k & CancelCheckMask) == 0 && m_cancelled && m_cancelled()) {
            m_wasCancelled = true;
            return false;
        }
        m_last->setEnd(v3::add(m_last->start(), stepVector));
        if (k == n)
            break;
        // Read before copyOf, which moves m_last on to the new piece.
        const Vector3D start = m_last->end();
        copyOf(piece)->setStart(start);
    }
    if (m_last->end() == piece.end())
        return true;
    const Vector3D start = m_last->end();
    LineSegment *rest = copyOf(piece);
    rest->setStart(start);
    rest->setEnd(piece.end());
    return true;
}
