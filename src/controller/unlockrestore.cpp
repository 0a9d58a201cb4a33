/*
 * Remembers a modal state across an alarm and sends it back as one line after an accepted unlock.
 * keep stores the state, the queue's commandSent signal leads to onCommandSent, and a good answer
 * to an unlocking line leads to restore. The pending state is consumed there, so one alarm leads
 * to one attempt, whether or not it succeeds.
 */
#include "unlockrestore.h"

#include "actinglines.h"
#include "isendqueue.h"

#include <QDebug>

#include <utility>

namespace controller {

using command::Command;
using command::TCommand;

UnlockRestore::UnlockRestore(ISendQueue *queue, QObject *parent)
    : QObject(parent)
    , m_queue(queue)
{
    connect(queue->events(), &QueueEvents::commandSent, this, &UnlockRestore::onCommandSent);
}

UnlockRestore::~UnlockRestore() = default;

void UnlockRestore::keep(const ModalState &state)
{
    if (!m_pending)
        m_pending = state;
}

QString UnlockRestore::restoreLine(const ModalState &state)
{
    return QLatin1String(state.absolute ? "G90" : "G91")
        + QLatin1String(state.metric ? "G21" : "G20");
}

bool UnlockRestore::unlocks(const QString &text)
{
    return text == QLatin1String("$X") || isHomingLine(text);
}

void UnlockRestore::onCommandSent(const TCommand &command)
{
    if (!m_pending || !unlocks(command->text()))
        return;
    connect(command.data(), &Command::receivedResponse, this, [this](const TCommand &answered) {
        // Checked again because the state may have gone between sending and answer, through forget
        // or through an earlier unlock that was answered first.
        if (answered->isOk() && m_pending)
            restore();
    });
}

void UnlockRestore::restore()
{
    // Emptied before anything is sent, so a second answer cannot restore twice. The caller
    // guarantees a value.
    const ModalState state = *std::exchange(m_pending, std::nullopt);
    if (!state.known) {
        qWarning() << "[unlock]"
                   << "Distance mode and units before the alarm not known, not put back";
        Q_EMIT notRestored();
        return;
    }
    const TCommand command = Command::create(restoreLine(state));
    connect(command.data(), &Command::receivedResponse, this, [this](const TCommand &answered) {
        if (answered->isOk())
            return;
        qWarning() << "[unlock]"
                   << "Distance mode and units not put back:" << answered->responseText();
        Q_EMIT notRestored();
    });
    if (!m_queue->push(command)) {
        // A refused line must not report a second time through the handler connected above.
        disconnect(command.data(), nullptr, this, nullptr);
        qWarning() << "[unlock]"
                   << "Distance mode and units not put back: the queue refused the line";
        Q_EMIT notRestored();
    }
}

} // namespace controller
