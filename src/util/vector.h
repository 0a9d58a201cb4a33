#pragma once

#include "fuzzycompare.h"

#include <QMetaType>

#include <string>
#include <type_traits>

class QDataStream;
class QDebug;

// N single-precision components and nothing else. Where a vector holds axis
// values, component 0 is X, then Y, Z, A, B, C.
template <int N> class TVectorBase
{
    static_assert(N > 0, "a vector has components");

public:
    static constexpr int size = N;

    constexpr TVectorBase() = default;

    template <class... Values,
        class = std::enable_if_t<sizeof...(Values) == N && (std::is_arithmetic_v<Values> && ...)>>
    constexpr TVectorBase(Values... values)
        : m_values { float(values)... }
    { }

    float &operator[](int i) { return m_values[i]; }
    constexpr float operator[](int i) const { return m_values[i]; }

    float *data() { return m_values; }
    const float *data() const { return m_values; }

    // "VectorND(c0, c1, ...)" with every component as "%f".
    std::string toString() const;

private:
    float m_values[N] = {};
};

// Tolerant: every component pair equal under fuzzyCompareF.
template <int N> bool operator==(const TVectorBase<N> &a, const TVectorBase<N> &b)
{
    for (int i = 0; i < N; ++i) {
        if (!fuzzyCompareF(a[i], b[i]))
            return false;
    }
    return true;
}

template <int N> bool operator!=(const TVectorBase<N> &a, const TVectorBase<N> &b)
{
    return !(a == b);
}

using Vector2D = TVectorBase<2>;
using Vector3D = TVectorBase<3>;
using Vector4D = TVectorBase<4>;
using Vector5D = TVectorBase<5>;
using Vector6D = TVectorBase<6>;

// Writes the text form and leaves the stream in no-space mode.
template <int N> QDebug operator<<(QDebug debug, const TVectorBase<N> &vector);

template <int N> QDataStream &operator<<(QDataStream &stream, const TVectorBase<N> &vector);

template <int N> QDataStream &operator>>(QDataStream &stream, TVectorBase<N> &vector);

extern template class TVectorBase<2>;
extern template class TVectorBase<3>;
extern template class TVectorBase<4>;
extern template class TVectorBase<5>;
extern template class TVectorBase<6>;

Q_DECLARE_METATYPE(Vector2D)
Q_DECLARE_METATYPE(Vector3D)
Q_DECLARE_METATYPE(Vector4D)
Q_DECLARE_METATYPE(Vector5D)
Q_DECLARE_METATYPE(Vector6D)

namespace vector_detail {
int registerMetaTypes();
// Every program that includes this header registers the vectors at start, so
// QVariants holding them compare with the tolerant equality.
inline const int metaTypesRegistered = registerMetaTypes();
} // namespace vector_detail
