#pragma once

#include "input/hotkey/hotkeys.h"
#include "input/hotkey/hotkeysholder.h"

#include <QMap>
#include <QObject>
#include <QPair>

#include <functional>
#include <memory>

class QDialog;
class QKeyEvent;
class QWidget;

namespace hotkey {

class Action;
class ActionsGroup;
class HotkeyFactory;
class SerializableHolder;

// The hot-key registry: the four groups of the hot-key table with their
// actions and modifier entries, filled once by init, and the switch that
// turns the hot keys on and off as a whole.
class Actions : public QObject
{
    Q_OBJECT
public:
    // "hotkeys.ini": its store sits in a later layer, so the application
    // hands it in. Without one a registry keeps its defaults and saves
    // nothing.
    struct FileStore
    {
        std::function<void(Actions &)> load;
        std::function<void(const Actions &)> save;
    };
    static void setFileStore(FileStore store);
    // The editor sits in a later layer too; it registers how it is made.
    using EditorCreator = std::function<QDialog *(Actions *actions, QWidget *parent)>;
    static void setEditorCreator(EditorCreator creator);

    // Empty and switched on; init fills it.
    explicit Actions(QObject *parent = nullptr);
    ~Actions() override;

    // The application's registry; null when there is none.
    static Actions *instance();
    static void setInstance(Actions *actions);

    // Builds the table with its default keys, then reads "hotkeys.ini". With
    // a window, the hot keys are shortcuts on it, the keyboard is grabbed for
    // it and keys typed into its text inputs are kept from the shortcuts;
    // without one they only hold their keys (an editor's copy).
    void init(QObject *window);

    // The action, or null for EMPTY, the modifier entries and unknown values.
    Action *action(HotKeys::Action id) const { return m_actions.value(id); }
    // The entry, action or modifier, or null.
    SerializableHolder *holder(HotKeys::Action id) const { return m_holders.value(id); }
    const QMap<HotKeys::Group, ActionsGroup *> &groups() const { return m_groups; }
    const QMap<HotKeys::Action, Action *> &actions() const { return m_actions; }
    const QMap<HotKeys::Action, SerializableHolder *> &holders() const { return m_holders; }

    // All hot keys on or off; enabledChanged only on a change.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    void setHoldersEnabled(bool enabled, HotKeysHolder::Blocker blocker);
    // While the main executor runs, only the entries that ignore it act.
    void blockExecution();
    void unblockExecution();

    // Takes the combinations and flags of an edited copy; saves when any
    // entry changed.
    void apply(const Actions &edited);
    // Rewrites "hotkeys.ini" with every entry.
    void save();

    // Whether the key is one of a move that is on, held down to jog; Alt and
    // Ctrl with it jog too.
    bool jogsWith(const QKeyEvent *event) const;
    // Whether the key's action acts now wherever the focus is, in a text
    // input too.
    bool actsOverTyping(const QKeyEvent *event) const;

    // The shown text of the action that holds this combination (in portable
    // text) and the text; two empty texts when no action does.
    QPair<QString, QString> findByKeyText(const QString &text) const;

    // The hot-key editor for this registry, window-modal, deleted when
    // closed; nothing without a registered editor.
    void openEditor(QWidget *parent);

Q_SIGNALS:
    void enabledChanged();

private:
    ActionsGroup *addGroup(HotKeys::Group group, const QString &text);
    void createActions();
    void collectGroups();

    QMap<HotKeys::Group, ActionsGroup *> m_groups;
    QMap<HotKeys::Action, Action *> m_actions;
    QMap<HotKeys::Action, SerializableHolder *> m_holders;
    std::unique_ptr<HotkeyFactory> m_factory;
    bool m_enabled = true;
};

} // namespace hotkey
