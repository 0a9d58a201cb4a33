#pragma once

#include <QMap>
#include <QString>

namespace controller {
class CncInfo;
}

namespace controller::config {

// Writes the station's default settings for a board into a key-to-text map.
// What is written depends on what the board reported: its axes, autosquared
// axes, encoders, plasma torch-height control, Ethernet and analogue inputs.
class DefaultsWriter
{
public:
    using Values = QMap<int, QString>;

    DefaultsWriter(const CncInfo *info, Values *target)
        : m_info(info)
        , m_target(target)
    { }

    // resetMode leaves out the main control channel, so a reset to defaults
    // never takes the board away from the channel it is controlled through.
    void write(bool resetMode) const;

private:
    const CncInfo *m_info;
    Values *m_target;
};

// Every known key: "0" for integer keys, "0.0" for decimal ones.
QMap<int, QString> zeroValues();
// zeroValues with the defaults written over them.
QMap<int, QString> defaultValues(const CncInfo &info);
// Only the keys a reset to defaults writes.
QMap<int, QString> resetValues(const CncInfo &info);

} // namespace controller::config
