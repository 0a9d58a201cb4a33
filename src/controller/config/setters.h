#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <variant>

namespace controller {
class CncInfo;
}

namespace controller::config {

// Writes setting texts into a key-to-text map. The subclasses decide by the
// key's name whether the key applies to the connected board. A setter serves
// one pass of writes; it neither owns nor outlives its map.
class Setter
{
public:
    using Values = QMap<int, QString>;

    explicit Setter(Values *target, int count = 0)
        : m_target(target)
        , m_count(count)
    { }
    virtual ~Setter() = default;

    // Inserts or replaces the key's text.
    virtual void set(int key, const QString &text);

    int count() const { return m_count; }

protected:
    Values *m_target;
    // Axes or encoders the board has; unused by the plain setter.
    int m_count;
};

// Per-axis keys, whose names end in "_<axis letter>...": only axes below the
// count that isAxisEnabled accepts are written.
class AxisSetter : public Setter
{
public:
    AxisSetter(Values *target, int axesCount)
        : Setter(target, axesCount)
    { }

    // Throws std::runtime_error for a key without a name or whose last name
    // part does not start with an axis letter.
    void set(int key, const QString &text) override;
    virtual bool isAxisEnabled(int axis) const;
};

// Per-encoder keys ("ENCODER_<n>_..."): only encoders below the count are
// written.
class EncoderSetter : public Setter
{
public:
    EncoderSetter(Values *target, int encodersCount)
        : Setter(target, encodersCount)
    { }

    // Throws std::runtime_error when the second name part is not 0..5.
    void set(int key, const QString &text) override;
};

// The keys of the second switch of autosquared axes: only axes the board
// reports as autosquared are written.
class AutosquaringSetter : public AxisSetter
{
public:
    AutosquaringSetter(Values *target, int axesCount, const CncInfo *info)
        : AxisSetter(target, axesCount)
        , m_info(info)
    { }

    bool isAxisEnabled(int axis) const override;

private:
    const CncInfo *m_info;
};

// One value written to keyCount consecutive keys from firstKey on.
struct ValueGroup
{
    std::variant<int, double> value;
    int firstKey;
    int keyCount = 1;
};

// Group after group, key after key; a later group overwrites an earlier one.
void setGroups(Setter &setter, const QList<ValueGroup> &groups);

} // namespace controller::config
