#pragma once

#include <QString>

// The working zero offset of an executive node: x, y, z, a, b, c, millimetres
// for the linear axes. Stored as one text of six numbers separated by ",".
class ZeroOffset
{
public:
    ZeroOffset() = default;
    ZeroOffset(double x, double y, double z, double a, double b, double c);

    double x() const { return m_x; }
    double y() const { return m_y; }
    double z() const { return m_z; }
    double a() const { return m_a; }
    double b() const { return m_b; }
    double c() const { return m_c; }
    void setX(double value) { m_x = value; }
    void setY(double value) { m_y = value; }
    void setZ(double value) { m_z = value; }
    void setA(double value) { m_a = value; }
    void setB(double value) { m_b = value; }
    void setC(double value) { m_c = value; }

    // The six values joined by ",", each in the general number form with as
    // many significant digits as it takes to read back exactly (at least 6):
    // 0.1, -2, 1e-06, 1050.125.
    QString toString() const;
    // Empty parts are dropped; parts 1 to 6 go to x..c, a part that is no
    // number reads 0 and missing parts leave 0.
    static ZeroOffset fromString(const QString &text);

    // One value in the 6-digit general form the operator is shown.
    static QString displayText(double value);

    ZeroOffset operator-(const ZeroOffset &other) const;

private:
    double m_x = 0.0;
    double m_y = 0.0;
    double m_z = 0.0;
    double m_a = 0.0;
    double m_b = 0.0;
    double m_c = 0.0;
};
