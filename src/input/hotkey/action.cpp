#include "input/hotkey/action.h"

#include <QAction>
#include <QPointer>

namespace hotkey {

Action::Action(HotKeys::Action id, const QString &text, QObject *parent)
    : SerializableHolder(id, text, parent)
{ }

QString Action::menuText(bool mnemonic) const
{
    QString result = text();
    if (!mnemonic)
        result.remove(QLatin1Char('&'));
    const QKeySequence keys = keySequence();
    if (!keys.isEmpty())
        result += QLatin1Char('\t') + keys.toString(QKeySequence::NativeText);
    return result;
}

void Action::associate(QAction *action)
{
    const bool mnemonic = action->text().contains(QLatin1Char('&'));
    action->setText(menuText(mnemonic));
    const QPointer<QAction> guarded(action);
    connect(this, &SerializableHolder::hotkeysChanged, action, [this, guarded, mnemonic] {
        if (guarded)
            guarded->setText(menuText(mnemonic));
    });
    connect(action, &QAction::triggered, this, [this] {
        Q_EMIT started(false);
        Q_EMIT finished(false);
    });
}

QAction *Action::createQAction(QWidget *parent, bool mnemonic)
{
    auto *action = new QAction(menuText(mnemonic), parent);
    associate(action);
    return action;
}

} // namespace hotkey
