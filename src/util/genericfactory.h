#pragma once

#include "typeid.h"

#include <any>
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <utility>

// Creators of products derived from T, keyed by the type id of a key class.
// The owner registers what concrete class stands behind a key; whoever needs
// an object asks for the key class. Registering again replaces the creator.
//
// The creation arguments must match the registered argument types (taken by
// const reference on both sides); a mismatch throws std::bad_any_cast.
template <class T> class GenericFactory
{
public:
    template <class... Args> using Creator = std::function<T *(const std::decay_t<Args> &...)>;

    template <class K, class P, class... Args> void registerType()
    {
        static_assert(std::is_base_of_v<T, P>, "the product must derive from T");
        registerCreator<K, Args...>(
            [](const std::decay_t<Args> &...args) -> T * { return new P(args...); });
    }

    template <class K, class... Args> void registerCreator(Creator<Args...> creator)
    {
        static_assert(std::is_base_of_v<T, K>, "the key class must be T or derive from it");
        m_creators.erase(typeId<K>());
        m_creators.emplace(typeId<K>(), std::move(creator));
    }

    // Throws std::runtime_error "Type does not registered" when no creator
    // is registered for K.
    template <class K, class... Args> T *create(const Args &...args) const
    {
        const auto found = m_creators.find(typeId<K>());
        if (found == m_creators.end())
            throw std::runtime_error("Type does not registered");
        const auto &creator = std::any_cast<const Creator<Args...> &>(found->second);
        return creator(args...);
    }

private:
    std::unordered_map<quint64, std::any> m_creators;
};
