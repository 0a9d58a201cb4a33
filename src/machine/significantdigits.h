#pragma once

#include <QString>

// The value rounded to six significant digits, trailing zeros dropped and
// never in exponent form, which the controller would misread ("X5E-05"):
// 123.4567 gives "123.457", 5e-05 gives "0.00005", 1234567 gives "1234570".
QString formatSignificant(double value);
