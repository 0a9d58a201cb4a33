#pragma once

#include "input/hotkey/action.h"
#include "input/hotkey/hotkey.h"
#include "util/ikeypress.h"

#include <QObject>
#include <QStringList>

#include <utility>

namespace support {

// What a hot key or a hot-key action reports, in order: "pressed(false)",
// "released(true)", "started(false)", "finished(true)", and "key down" /
// "key up" for the action's key-press object (which hears the action first).
class HotKeyReports : public QObject
{
public:
    explicit HotKeyReports(hotkey::HotKey *hotKey)
    {
        record(hotKey, &hotkey::HotKey::pressed, "pressed");
        record(hotKey, &hotkey::HotKey::released, "released");
    }
    explicit HotKeyReports(hotkey::Action *action)
    {
        record(action, &hotkey::Action::started, "started");
        record(action, &hotkey::Action::finished, "finished");
        connect(action->keyPress(), &IKeyPress::pressed, this,
            [this] { list << QStringLiteral("key down"); });
        connect(action->keyPress(), &IKeyPress::released, this,
            [this] { list << QStringLiteral("key up"); });
    }

    QStringList take() { return std::exchange(list, {}); }

    QStringList list;

private:
    template <class Sender>
    void record(Sender *sender, void (Sender::*signal)(bool), const char *name)
    {
        connect(sender, signal, this, [this, name](bool autoRepeat) {
            list << QStringLiteral("%1(%2)").arg(
                QLatin1String(name), autoRepeat ? QLatin1String("true") : QLatin1String("false"));
        });
    }
};

} // namespace support
