#pragma once

#include "util/vector.h"

#include <QtTest>

// Lets QCOMPARE print the vectors it finds different (found by argument-
// dependent lookup; the vectors live in the global namespace).
template <int N> char *toString(const TVectorBase<N> &vector)
{
    return qstrdup(vector.toString().c_str());
}
