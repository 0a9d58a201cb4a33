#pragma once

#include <QStringRef>

namespace controller {

// A status report cut in one pass into its state and its named fields, as
// views into the line. A field the report does not carry is a null view; of
// a name given twice the first counts, and unknown names are passed over.
class StatusFields
{
public:
    enum Field {
        MachinePos,
        WorkOffset,
        FeedAndSpeed,
        Buffer,
        Mpg,
        Uptime,
        SysFlags,
        Homing,
        Overrides,
        Accessories,
        Thc,
        InputPins,
        Adc,
        EncoderPositions,
        EncoderErrors,
        EncoderVelocities,
        EncoderAlarm,
        Tool,
        OutputPins,
        BoardState,
        BoardInputs,
        BoardOutputs,
        FieldCount
    };

    // Cuts "<State|Name:values|...>" at its bars. A line that does not start
    // with '<' and end with '>' is broken: false, and nothing is cut.
    bool split(const QString &line);

    // The state word: up to the first ','.
    const QStringRef &state() const { return m_state; }
    const QStringRef &operator[](Field field) const { return m_values[field]; }
    // The field's name as the report spells it.
    static const char *name(Field field);

private:
    QStringRef m_state;
    QStringRef m_values[FieldCount];
};

} // namespace controller
