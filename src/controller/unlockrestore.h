#pragma once

#include "command/command.h"

#include <QObject>
#include <QString>

#include <optional>

namespace controller {

class ISendQueue;

// Puts back the distance mode and units that a run had when an alarm stopped
// it, once the operator has unlocked the controller ("$X", or a homing that
// ends well). A probe that fails halfway leaves the controller relative and
// in millimetres, and the next line typed by hand would be read so.
class UnlockRestore : public QObject
{
    Q_OBJECT
public:
    struct ModalState
    {
        bool known = false;
        bool metric = true;
        bool absolute = true;
    };

    UnlockRestore(ISendQueue *queue, QObject *parent);
    ~UnlockRestore() override;

    // The state to put back at the next unlock. Of several runs stopped by
    // one alarm the first kept counts: an enclosing run started earlier.
    void keep(const ModalState &state);
    bool isPending() const { return m_pending.has_value(); }
    // The link went or the controller was reset: the next session starts
    // afresh.
    void forget() { m_pending.reset(); }

    // The line that sets the state, such as "G90G20".
    static QString restoreLine(const ModalState &state);
    // "$X" or a homing: a line that, once the controller accepts it, ends
    // an alarm.
    static bool unlocks(const QString &text);

Q_SIGNALS:
    // The state kept was not put back: it was not known, or the controller
    // refused the line.
    void notRestored();

private:
    void onCommandSent(const command::TCommand &command);
    void restore();

    ISendQueue *m_queue;
    std::optional<ModalState> m_pending;
};

} // namespace controller
