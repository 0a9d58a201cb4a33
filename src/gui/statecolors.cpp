/*
 * Looks up the colours of a machine state in two parallel lists indexed by the status number, and
 * joins them into a style sheet. Every lookup goes through stateIndex(), which keeps the index
 * within the lists.
 */
#include "statecolors.h"

#include "controller/status/devicestatus.h"

#include <QStringList>

namespace {

using controller::DeviceStatus;

// SLEEP has to stay the highest state, and both lists need an entry for each index below this
// count.
constexpr int stateCount = DeviceStatus::SLEEP + 1;

// Danger red, running green, holding yellow, quiet in the palette's own.
const QStringList &backgrounds()
{
    static const QStringList colors { "red", "palette(button)", "red", "lime", "lime", "yellow",
        "yellow", "yellow", "palette(button)", "red", "lime", "red", "red", "red", "red", "red",
        "palette(button)" };
    return colors;
}

const QStringList &texts()
{
    // In step with backgrounds(), entry by entry: index 3 is black on lime.
    static const QStringList colors { "white", "palette(text)", "white", "black", "black", "black",
        "black", "black", "palette(text)", "white", "black", "white", "white", "white", "white",
        "white", "palette(text)" };
    return colors;
}

int stateIndex(int status)
{
    // A status of -1, for example, takes the unknown state's colours.
    return status >= 0 && status < stateCount ? status : int(DeviceStatus::UNKNOWN);
}

} // namespace

QString stateBackgroundColor(int status) { return backgrounds().at(stateIndex(status)); }

QString stateTextColor(int status) { return texts().at(stateIndex(status)); }

QString stateStyleSheet(int status)
{
    return QStringLiteral("background-color: %1; color: %2;")
        .arg(stateBackgroundColor(status), stateTextColor(status));
}
