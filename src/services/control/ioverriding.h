#pragma once

#include <QObject>

// What a panel follows of one override value.
class OverridingValueEvents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    // The wanted value changed.
    void valueChanged();
    // A status report brought a new controller value.
    void cncValueChanged();
    void enabledChanged();
};

// One override the operator sets: the value wanted, the value the controller
// reports, and whether the override is on at all (off means the default).
class AOverridingValue
{
public:
    virtual ~AOverridingValue() = default;

    OverridingValueEvents *events() { return &m_events; }

    virtual void setValue(int value) = 0;
    // By 10.
    virtual void increase() = 0;
    virtual void decrease() = 0;
    virtual int value() const = 0;
    virtual int cncValue() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    // The value the controller is brought to while disabled.
    virtual void setDefaultValue(int value) = 0;

private:
    OverridingValueEvents m_events;
};

// The feed, rapid and spindle overrides and the torch-height-control values,
// each driven to its wanted value on the controller. The values are owned by
// the implementation and null until it is initialised.
class IOverriding : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual AOverridingValue *feed() const = 0;
    virtual AOverridingValue *rapid() const = 0;
    virtual AOverridingValue *spindle() const = 0;
    virtual AOverridingValue *thcRate() const = 0;
    virtual AOverridingValue *thcMinFeedRate() const = 0;
    virtual AOverridingValue *thcMinHeight() const = 0;
    virtual AOverridingValue *thcMaxHeight() const = 0;
};
