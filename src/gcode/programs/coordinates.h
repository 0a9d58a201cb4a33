/*
 * Exposes a six-element vector as the properties x, y, z, a, b and c, which map to indices 0 to 5
 * in that order. The properties have no change signal, so a write notifies nobody; C++ code reads
 * the whole vector through values().
 */
#pragma once

#include "util/vector.h"

#include <QObject>

class QDebug;

// Six axis values for scripts, kept as floats.
class Coordinates : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double x READ x WRITE setX)
    Q_PROPERTY(double y READ y WRITE setY)
    Q_PROPERTY(double z READ z WRITE setZ)
    Q_PROPERTY(double a READ a WRITE setA)
    Q_PROPERTY(double b READ b WRITE setB)
    Q_PROPERTY(double c READ c WRITE setC)
public:
    Coordinates();
    Coordinates(const Coordinates &other);
    explicit Coordinates(const Vector6D &values);

    // Stands in for operator=, which QObject disables; parent and connections stay as they are.
    void assign(const Coordinates &other);
    const Vector6D &values() const { return m_values; }

    double x() const { return m_values[0]; }
    double y() const { return m_values[1]; }
    double z() const { return m_values[2]; }
    double a() const { return m_values[3]; }
    double b() const { return m_values[4]; }
    double c() const { return m_values[5]; }
    // Narrowing to float loses digits: 0.1 reads back as about 0.1000000015.
    void setX(double value) { m_values[0] = float(value); }
    void setY(double value) { m_values[1] = float(value); }
    void setZ(double value) { m_values[2] = float(value); }
    void setA(double value) { m_values[3] = float(value); }
    void setB(double value) { m_values[4] = float(value); }
    void setC(double value) { m_values[5] = float(value); }

private:
    Vector6D m_values;
};

QDebug operator<<(QDebug debug, const Coordinates &coordinates);
