#pragma once

#include <QKeySequenceEdit>
#include <QStringList>

class QMenu;

namespace hotkey {
class Actions;
}

// A key-combination editor that refuses a combination another hot-key action
// or a macro already has, and offers "Remove hot key" in its context menu.
// The combinations it holds as its own are never reported as taken.
class KeySequenceEdit : public QKeySequenceEdit
{
    Q_OBJECT
public:
    explicit KeySequenceEdit(QWidget *parent = nullptr);

    // The registry searched for taken combinations; without one, the
    // application's.
    void setActions(hotkey::Actions *actions) { m_actions = actions; }
    // Whether the last edit was taken.
    bool isAccepted() const { return m_accepted; }
    // Shows the sequence; the first call also makes its combinations the
    // editor's own.
    void applyKeySequence(const QKeySequence &keySequence);

Q_SIGNALS:
    // An edit ended, taken or refused, or the hot key was removed.
    void complite();

private:
    void finishEditing();
    void adoptShownKeys();
    // Shows the refusal when another action or a macro has the combination.
    bool isTaken(const QString &key);
    void showContextMenu(const QPoint &point);
    void removeHotKey();

    QMenu *m_menu = nullptr;
    bool m_accepted = true;
    QStringList m_ownKeys;
    bool m_adopt = true;
    hotkey::Actions *m_actions = nullptr;
};
