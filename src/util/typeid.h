#pragma once

#include <QtGlobal>

#include <type_traits>

// Build-time type ids: a fixed 64-bit number per class. Factories are keyed by
// them and error categories are told apart by them. Nothing stores or sends
// them, so a class that needs no particular value gets a hash of its name;
// CNC_TYPE_ID inside a class pins the value where callers know it.
//
// The id is not inherited: a derived class has its own, whatever its base has.

// Put in the public part of the class.
#define CNC_TYPE_ID(Class, Id)                                                                     \
    using TypeIdOwner = Class;                                                                     \
    static constexpr quint64 TypeId = Id;

namespace typeid_detail {

constexpr quint64 fnv1a(const char *text)
{
    quint64 hash = 0xcbf29ce484222325ull;
    for (; *text; ++text) {
        hash ^= static_cast<unsigned char>(*text);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

template <class T> constexpr quint64 hashOfName()
{
    // The function's own signature names T, so it differs for every class.
    return fnv1a(__PRETTY_FUNCTION__);
}

template <class T, class = void> struct DeclaresOwnId : std::false_type
{
};

template <class T>
struct DeclaresOwnId<T, std::void_t<typename T::TypeIdOwner>>
    : std::is_same<typename T::TypeIdOwner, T>
{
};

} // namespace typeid_detail

template <class T> constexpr quint64 typeId()
{
    if constexpr (typeid_detail::DeclaresOwnId<T>::value)
        return T::TypeId;
    else
        return typeid_detail::hashOfName<T>();
}
