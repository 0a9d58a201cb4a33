/*
 * Gives the vectors their text, debug and binary stream forms, instantiates these templates for
 * sizes 2 to 6 and registers the same types with Qt's meta-type system. The registration is set
 * off by the initialiser of a constant in the header.
 */
#include "vector.h"

#include <QDataStream>
#include <QDebug>

#include <cstdio>

template <int N> std::string TVectorBase<N>::toString() const
{
    std::string text = "Vector" + std::to_string(N) + "D(";
    // The longest finite float takes 47 characters under "%f", sign included, so 64 leave room.
    char number[64];
    for (int i = 0; i < N; ++i) {
        if (i > 0)
            text += ", ";
        std::snprintf(number, sizeof number, "%f", double(m_values[i]));
        text += number;
    }
    return text + ")";
}

template <int N> QDebug operator<<(QDebug debug, const TVectorBase<N> &vector)
{
    debug.nospace().noquote() << QString::fromStdString(vector.toString());
    // Copies of a QDebug share their settings, so quoting is switched on again for whatever is
    // streamed next.
    debug.quote();
    return debug;
}

template <int N> QDataStream &operator<<(QDataStream &stream, const TVectorBase<N> &vector)
{
    // The size is not written: the reader must use a vector with the same N.
    for (int i = 0; i < N; ++i)
        stream << vector[i];
    return stream;
}

template <int N> QDataStream &operator>>(QDataStream &stream, TVectorBase<N> &vector)
{
    for (int i = 0; i < N; ++i)
        stream >> vector[i];
    return stream;
}

// The header only declares these bodies, so using them with a size that has no line below fails to
// link.
#define CNC_INSTANTIATE_VECTOR(N)                                                                  \
    template class TVectorBase<N>;                                                                 \
    template QDebug operator<<(QDebug, const TVectorBase<N> &);                                    \
    template QDataStream &operator<<(QDataStream &, const TVectorBase<N> &);                       \
    template QDataStream &operator>>(QDataStream &, TVectorBase<N> &);

CNC_INSTANTIATE_VECTOR(2)
CNC_INSTANTIATE_VECTOR(3)
CNC_INSTANTIATE_VECTOR(4)
CNC_INSTANTIATE_VECTOR(5)
CNC_INSTANTIATE_VECTOR(6)

namespace {

template <class V> void registerVector(const char *name)
{
    qRegisterMetaType<V>(name);
    QMetaType::registerEqualsComparator<V>();
}

} // namespace

int vector_detail::registerMetaTypes()
{
    registerVector<Vector2D>("Vector2D");
    registerVector<Vector3D>("Vector3D");
    registerVector<Vector4D>("Vector4D");
    registerVector<Vector5D>("Vector5D");
    registerVector<Vector6D>("Vector6D");
    // The count becomes the value of metaTypesRegistered, whose initialisation makes these calls.
    return 5;
}
