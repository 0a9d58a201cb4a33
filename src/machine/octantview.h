#pragma once

#include <QObject>

#include <array>

// The orientation in which the machine is shown: one of four octants, each
// with its orientation matrix and per-axis direction factors, combined with
// the machine axis signs that follow from the machine kind.
class OctantView : public QObject
{
    Q_OBJECT
public:
    using Matrix = std::array<float, 16>;
    using Signs = std::array<float, 3>;

    // Octant 0, all factors 1; emits changed once.
    explicit OctantView(QObject *parent = nullptr);

    // The application base's view octant; null while there is none.
    static OctantView *instance();

    int octant() const { return m_octant; }
    // 0 to 3; the current octant changes nothing.
    void setOctant(int octant);
    // The lathe views, octants 1 and 2.
    bool isRotated() const { return m_octant == 1 || m_octant == 2; }
    // Column by column: row r, column c at 4c + r.
    const Matrix &matrix() const { return m_matrix; }
    // Octant signs times machine signs, factor by factor.
    const Signs &axisSigns() const { return m_axisSigns; }
    // Emits nothing: readers take axisSigns afresh when they use them.
    void setMachineAxisSigns(float x, float y, float z);

Q_SIGNALS:
    void changed();

private:
    void apply(int octant);
    void updateAxisSigns();

    int m_octant = 0;
    Matrix m_matrix {};
    Signs m_octantSigns { 1, 1, 1 };
    Signs m_machineSigns { 1, 1, 1 };
    Signs m_axisSigns { 1, 1, 1 };
};
