#pragma once

#include "fuzzycompare.h"

#include <QObject>

class AttributeStorage;

// Carries the change signal of an attribute or a storage.
class AttrEvents : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void changed();
};

// A watched value. Its events' changed() fires only on a real change. When
// constructed with a storage it joins that storage's members.
class Attribute
{
public:
    explicit Attribute(AttributeStorage *storage = nullptr);
    virtual ~Attribute();

    Attribute(const Attribute &) = delete;
    Attribute &operator=(const Attribute &) = delete;

    virtual void reset() = 0;
    // other must be of the same concrete type; callers pair members of two
    // objects of the same class by position, so it is not checked.
    virtual bool assign(const Attribute &other) = 0;
    virtual bool equals(const Attribute &other) const = 0;

    AttrEvents *events() const { return &m_events; }

private:
    mutable AttrEvents m_events;
};

// What counts as "the same value" for an attribute: the type's own equality,
// except for doubles, which compare with fuzzyCompare. (The float vectors are
// tolerant by their own operator==; a std::optional<double> holding NaN never
// equals anything, so setting NaN always counts as a change.)
template <class T> bool attributeValuesEqual(const T &a, const T &b) { return a == b; }

inline bool attributeValuesEqual(double a, double b) { return fuzzyCompare(a, b); }

// How an attribute takes a new value. A value type whose copies must not
// share their insides overloads this in its own namespace (found by
// argument-dependent lookup).
template <class T> void storeAttributeValue(T &target, const T &source) { target = source; }

// The second parameter is left for specialisations by value kind.
template <class T, class = void> class BaseAttribute : public Attribute
{
public:
    using ValueType = T;

    explicit BaseAttribute(AttributeStorage *storage = nullptr, const T &defaultValue = T())
        : Attribute(storage)
        , m_default(defaultValue)
        , m_value(defaultValue)
    { }

    const T &value() const { return m_value; }
    const T &defaultValue() const { return m_default; }

    void setValue(const T &value)
    {
        if (attributeValuesEqual(m_value, value))
            return;
        storeAttributeValue(m_value, value);
        Q_EMIT events()->changed();
    }

    void reset() override { setValue(m_default); }

    bool assign(const Attribute &other) override
    {
        const auto &source = static_cast<const BaseAttribute &>(other);
        if (attributeValuesEqual(m_value, source.m_value))
            return false;
        storeAttributeValue(m_value, source.m_value);
        Q_EMIT events()->changed();
        return true;
    }

    bool equals(const Attribute &other) const override
    {
        return attributeValuesEqual(m_value, static_cast<const BaseAttribute &>(other).m_value);
    }

private:
    const T m_default;
    T m_value;
};
