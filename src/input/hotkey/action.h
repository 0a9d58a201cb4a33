#pragma once

#include "input/hotkey/serializableholder.h"

class QAction;
class QWidget;

namespace hotkey {

// An entry of the hot-key table that something can perform: started when its
// keys go down or its menu entry is chosen, finished when they are released.
class Action : public SerializableHolder
{
    Q_OBJECT
public:
    Action(HotKeys::Action id, const QString &text, QObject *parent = nullptr);

    // The shown text and, after a tab, the key sequence when one is set;
    // without mnemonic the "&" marks are dropped.
    QString menuText(bool mnemonic) const;
    // The menu entry follows the text and keys; choosing it performs the action.
    void associate(QAction *action);
    // A new QAction, child of parent, associated with this action.
    QAction *createQAction(QWidget *parent, bool mnemonic);

Q_SIGNALS:
    void started(bool autoRepeat);
    void finished(bool autoRepeat);
};

} // namespace hotkey
