/*
 * Builds the hot-key registry from static tables and keeps its entries switched, edited and saved
 * together. init picks the kind of hot key in the factory, then createActions fills one group
 * after another, lets the file store change them and flattens them into two maps by action id.
 * Lookups, the switch, the execution block and apply work on those maps, so they find no entry
 * before init. The maps only borrow what the groups hold. The file store and the editor creator
 * are shared by all registries of the process.
 */
#include "input/hotkey/actions.h"

#include "input/hotkey/action.h"
#include "input/hotkey/actionsgroup.h"
#include "input/hotkey/hotkey.h"
#include "input/hotkey/hotkeyfactory.h"
#include "input/hotkey/keyboardgrabber.h"
#include "input/hotkey/keyfilter.h"
#include "input/hotkey/modifierhotkeys.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QKeyEvent>
#include <QWidget>

namespace hotkey {

namespace {

struct GroupEntry
{
    HotKeys::Group group;
    const char *text;
};

// A table row whose group is not listed here is never created.
const GroupEntry groupEntries[] = {
    { HotKeys::COMMON, QT_TRANSLATE_NOOP("hotkey::Actions", "Common") },
    { HotKeys::JOGGING, QT_TRANSLATE_NOOP("hotkey::Actions", "Jogging") },
    { HotKeys::SPINDLE, QT_TRANSLATE_NOOP("hotkey::Actions", "Spindle") },
    { HotKeys::GCODE, QT_TRANSLATE_NOOP("hotkey::Actions", "G code") },
};

// An action with its default combinations, or a modifier entry (keys null)
// with its modifier; in creation order.
struct TableEntry
{
    HotKeys::Group group;
    HotKeys::Action action;
    // Only marked for translation; translated() looks it up when the entry is made.
    const char *text;
    // Several combinations are parted by a comma, as in "Return, Enter"; null marks a modifier
    // row.
    const char *keys;
    const char *modifier;
};

// The modifier rows must stay below the move rows of their group: createActions hands them the
// moves collected so far. In "Alt++" the last plus is the key itself.
const TableEntry tableEntries[] = {
    { HotKeys::COMMON, HotKeys::HOTKEYS_ON_OFF,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Keyboard control enable/disable"), "ScrollLock, F3",
        nullptr },
    { HotKeys::COMMON, HotKeys::CONSOLE, QT_TRANSLATE_NOOP("hotkey::Actions", "Console"), "F2",
        nullptr },
    { HotKeys::COMMON, HotKeys::LEFT_PANEL, QT_TRANSLATE_NOOP("hotkey::Actions", "Left panel"),
        "F1", nullptr },
    { HotKeys::COMMON, HotKeys::VISUALIZATION,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Visualization"), "F4", nullptr },
    { HotKeys::JOGGING, HotKeys::JOG_FEED_XY_NEXT,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Feed XY next"), "+", nullptr },
    { HotKeys::JOGGING, HotKeys::JOG_FEED_XY_PREV,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Feed XY previous"), "-", nullptr },
    { HotKeys::JOGGING, HotKeys::JOG_FEED_Z_NEXT,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Feed Z next"), "Alt++", nullptr },
    { HotKeys::JOGGING, HotKeys::JOG_FEED_Z_PREV,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Feed Z previous"), "Alt+-", nullptr },
    { HotKeys::JOGGING, HotKeys::JOG_STEP_NEXT, QT_TRANSLATE_NOOP("hotkey::Actions", "Step next"),
        "1", nullptr },
    { HotKeys::JOGGING, HotKeys::JOG_STEP_PREV,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Step previous"), "7", nullptr },
    { HotKeys::JOGGING, HotKeys::JOG_STOP, QT_TRANSLATE_NOOP("hotkey::Actions", "Stop jogging"),
        "5", nullptr },
    { HotKeys::JOGGING, HotKeys::JOG_X_LEFT, QT_TRANSLATE_NOOP("hotkey::Actions", "Move X left"),
        "4", nullptr },
    { HotKeys::JOGGING, HotKeys::JOG_X_RIGHT, QT_TRANSLATE_NOOP("hotkey::Actions", "Move X right"),
        "6", nullptr },
    { HotKeys::JOGGING, HotKeys::JOG_Y_BACK, QT_TRANSLATE_NOOP("hotkey::Actions", "Move Y back"),
        "2", nullptr },
    { HotKeys::JOGGING, HotKeys::JOG_Y_AHEAD, QT_TRANSLATE_NOOP("hotkey::Actions", "Move Y ahead"),
        "8", nullptr },
    { HotKeys::JOGGING, HotKeys::JOG_Z_DOWN, QT_TRANSLATE_NOOP("hotkey::Actions", "Move Z down"),
        "3", nullptr },
    { HotKeys::JOGGING, HotKeys::JOG_Z_UP, QT_TRANSLATE_NOOP("hotkey::Actions", "Move Z up"), "9",
        nullptr },
    { HotKeys::JOGGING, HotKeys::JOG_A_BACK, QT_TRANSLATE_NOOP("hotkey::Actions", "Move A back"),
        "]", nullptr },
    { HotKeys::JOGGING, HotKeys::JOG_A_AHEAD, QT_TRANSLATE_NOOP("hotkey::Actions", "Move A ahead"),
        "\\", nullptr },
    { HotKeys::JOGGING, HotKeys::JOG_MOD_FAST,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Fast jogging with max rate"), nullptr, "Alt" },
    { HotKeys::JOGGING, HotKeys::JOG_MOD_1MM,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Jogging by 1mm"), nullptr, "Ctrl" },
    { HotKeys::JOGGING, HotKeys::JOG_XY_WORK_ZERO,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Move to XY work zero"), "w", nullptr },
    { HotKeys::JOGGING, HotKeys::W_HOME,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Move to work zero XYZ"), "q", nullptr },
    { HotKeys::JOGGING, HotKeys::M_HOME,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Move to machine origin XYZ"), "a", nullptr },
    { HotKeys::JOGGING, HotKeys::FEED_PLUS,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Increase feed rate"), "e", nullptr },
    { HotKeys::JOGGING, HotKeys::FEED_MINUS,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Decrease feed rate"), "d", nullptr },
    { HotKeys::SPINDLE, HotKeys::SPINDLE_ON_OFF,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Spindle enable/disable"), "0", nullptr },
    { HotKeys::SPINDLE, HotKeys::SPINDLE_SLOW_DOWN,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Spindle slow down"), "/", nullptr },
    { HotKeys::SPINDLE, HotKeys::SPINDLE_SPEED_UP,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Spindle speed up"), "*", nullptr },
    { HotKeys::GCODE, HotKeys::GCODE_SEND, QT_TRANSLATE_NOOP("hotkey::Actions", "Send G code"),
        "Return, Enter", nullptr },
    { HotKeys::GCODE, HotKeys::GCODE_PAUSE, QT_TRANSLATE_NOOP("hotkey::Actions", "Pause"),
        "Backspace", nullptr },
    { HotKeys::GCODE, HotKeys::GCODE_SEND_PAUSE,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Send G code or pause"), "Space", nullptr },
    { HotKeys::GCODE, HotKeys::GCODE_ABORT, QT_TRANSLATE_NOOP("hotkey::Actions", "Abort"), ".",
        nullptr },
    { HotKeys::GCODE, HotKeys::GCODE_SAFE_POSITION,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Safe position"), "S", nullptr },
    { HotKeys::GCODE, HotKeys::GCODE_ZERO_XY, QT_TRANSLATE_NOOP("hotkey::Actions", "Zero XY"), "X",
        nullptr },
    { HotKeys::GCODE, HotKeys::GCODE_ZERO_Z, QT_TRANSLATE_NOOP("hotkey::Actions", "Zero Z"), "Z",
        nullptr },
    { HotKeys::GCODE, HotKeys::GCODE_PROBE_Z, QT_TRANSLATE_NOOP("hotkey::Actions", "Z probe"), "P",
        nullptr },
    { HotKeys::GCODE, HotKeys::GCODE_INSERT_LINE,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Insert line"), "Insert", nullptr },
    { HotKeys::GCODE, HotKeys::GCODE_DELETE_LINE,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Delete line"), "Delete", nullptr },
};

// What still acts while the main executor runs.
const HotKeys::Action executionExempt[]
    = { HotKeys::GCODE_PAUSE, HotKeys::GCODE_ABORT, HotKeys::FEED_PLUS, HotKeys::FEED_MINUS,
          HotKeys::SPINDLE_SLOW_DOWN, HotKeys::SPINDLE_SPEED_UP, HotKeys::SPINDLE_ON_OFF };

// Not owned; whoever sets it keeps the registry alive.
Actions *theActions = nullptr;

// A local static is built on first use, so a store can be set at any point of start-up. Until then
// both functions are empty and their callers skip them.
Actions::FileStore &theFileStore()
{
    static Actions::FileStore store;
    return store;
}

Actions::EditorCreator &theEditorCreator()
{
    static Actions::EditorCreator creator;
    return creator;
}

// The context must be the one in the tables' QT_TRANSLATE_NOOP, or the lookup falls back to the
// source text. Entries get their text once, when created.
QString translated(const char *text)
{
    return QCoreApplication::translate("hotkey::Actions", text);
}

// Whether one of the holder's single combinations is the key; the keypad's
// keys are the main row's, also as the keypad sends them with Num Lock off
// when numLockFree, and the modifiers count unless anyModifiers.
bool bindsKey(const HotKeysHolder *holder, const QKeyEvent *event, bool anyModifiers,
    bool numLockFree = false)
{
    // The keypad flag is dropped so that keypad 4 compares equal to a plain "4".
    const int modifiers = int(event->modifiers() & ~Qt::KeypadModifier);
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    for (const QKeySequence &keys : holder->keySequences()) {
        const int combination = keys[0];
        // Splits the key from its modifiers: Alt+Plus gives Plus here and Alt in the comparison
        // below.
        const int key = combination & ~int(Qt::KeyboardModifierMask);
        // A sequence of several strokes never matches, since one event cannot decide it. With
        // numLockFree, a keypad Clear matches "5", because numLockOffKey turns 5 into Clear; a
        // Clear without the keypad flag does not.
        if (keys.count() == 1
            && (key == event->key()
                || (numLockFree && keypad && numLockOffKey(key) == event->key()))
            && (anyModifiers || (combination & int(Qt::KeyboardModifierMask)) == modifiers))
            return true;
    }
    return false;
}

} // namespace

// Has to come before init for the load to happen; save looks the store up at each call.
void Actions::setFileStore(FileStore store) { theFileStore() = std::move(store); }

void Actions::setEditorCreator(EditorCreator creator) { theEditorCreator() = std::move(creator); }

// The factory exists from the start but has nothing registered until init.
Actions::Actions(QObject *parent)
    : QObject(parent)
    , m_factory(std::make_unique<HotkeyFactory>())
{ }

// The groups are children too, but QObject deletes children only after the members are gone, and
// that would leave the holders with a dead factory. Hence the deletion by hand.
Actions::~Actions()
{
    // An editor's copy that goes away must not clear the application's pointer.
    if (theActions == this)
        theActions = nullptr;
    // The holders point at the factory: they go first.
    qDeleteAll(m_groups);
}

Actions *Actions::instance() { return theActions; }

void Actions::setInstance(Actions *actions) { theActions = actions; }

void Actions::init(QObject *window)
{
    // A second call would register the grabber and the filter again and replace every group, so it
    // only warns.
    if (!m_groups.isEmpty()) {
        qWarning() << "[hotkeys]"
                   << "the registry is filled once";
        return;
    }
    // Anything but a widget gets keys that only hold their combinations.
    auto *widget = qobject_cast<QWidget *>(window);
    // Must precede createActions, as the factory throws when asked for a hot key with nothing
    // registered. A null widget selects plain hot keys.
    m_factory->registerType(widget);
    if (widget) {
        new KeyboardGrabber(widget, this);
        new KeyFilter(widget, this);
    }
    createActions();
    // Switched off before it was filled: the new entries follow.
    if (!m_enabled)
        setHoldersEnabled(false, HotKeysHolder::SWITCH);
}

ActionsGroup *Actions::addGroup(HotKeys::Group group, const QString &text)
{
    auto *created = new ActionsGroup(group, text, this);
    // Set before any action is added: addAction passes the factory on at that moment, and a later
    // change would not reach existing actions.
    created->setFactory(m_factory.get());
    // Deletes an earlier group of the same id; for a new id the value is null and nothing happens.
    delete m_groups.value(group);
    m_groups.insert(group, created);
    return created;
}

void Actions::createActions()
{
    // Grows while the rows are walked and serves as target list for the modifier rows further
    // down.
    QList<Action *> moveActions;
    for (const GroupEntry &groupEntry : groupEntries) {
        ActionsGroup *group = addGroup(groupEntry.group, translated(groupEntry.text));
        for (const TableEntry &entry : tableEntries) {
            if (entry.group != groupEntry.group)
                continue;
            // A modifier row, such as "Alt" for fast jogging, has no keys of its own and changes
            // the moves instead.
            if (!entry.keys) {
                group->addModifier(entry.action, translated(entry.text),
                    QLatin1String(entry.modifier), moveActions);
                continue;
            }
            Action *action = group->addAction(entry.action, translated(entry.text));
            // Keypad 5 sends Clear with Num Lock off: the stop key stops all
            // the same.
            action->setNumLockFree(entry.action == HotKeys::JOG_STOP);
            action->addKeys(QLatin1String(entry.keys));
            // The modifier entries' targets.
            if (HotKeys::isMoveAction(entry.action))
                moveActions << action;
        }
        // Comes after the rows, because setPermanent reaches only actions already in the group.
        if (groupEntry.group == HotKeys::COMMON)
            group->setPermanent(true);
    }
    // The file first: the exemptions below never lift what it switched off.
    if (const FileStore &store = theFileStore(); store.load)
        store.load(*this);
    // The maps fill only now. During the load above, action() and holder() still give null, so a
    // store has to reach the entries through groups().
    collectGroups();
    // The result is used unchecked: an id listed as exempt needs a table row with keys, or value()
    // gives null.
    for (HotKeys::Action id : executionExempt)
        m_actions.value(id)->ignoreBlocker(HotKeysHolder::EXECUTION);
    // Overrides what the file may have set for this one: it ignores all blockers, ACTIVE included,
    // and cannot be edited.
    Action *sendPause = m_actions.value(HotKeys::GCODE_SEND_PAUSE);
    sendPause->setPermanent(false);
    sendPause->setEditable(false);
}

// Modifier entries land in m_holders alone. Ids are unique over the table; if two groups shared
// one, the group that sorts later would win.
void Actions::collectGroups()
{
    for (const ActionsGroup *group : qAsConst(m_groups)) {
        for (auto it = group->actions().cbegin(); it != group->actions().cend(); ++it)
            m_actions.insert(it.key(), it.value());
        for (auto it = group->holders().cbegin(); it != group->holders().cend(); ++it)
            m_holders.insert(it.key(), it.value());
    }
}

void Actions::setEnabled(bool enabled)
{
    // Setting the same state again must not emit enabledChanged.
    if (m_enabled == enabled)
        return;
    // Stored before the signal, so listeners that ask isEnabled() get the new state. Before init
    // there are no holders to switch, and init catches up from this flag.
    m_enabled = enabled;
    setHoldersEnabled(enabled, HotKeysHolder::SWITCH);
    Q_EMIT enabledChanged();
}

// Leaves m_enabled alone and emits nothing; only setEnabled does that.
void Actions::setHoldersEnabled(bool enabled, HotKeysHolder::Blocker blocker)
{
    for (SerializableHolder *holder : qAsConst(m_holders))
        holder->setEnabled(enabled, blocker);
}

// Uses a blocker other than the switch's, so isEnabled() keeps its answer while a program runs.
void Actions::blockExecution() { setHoldersEnabled(false, HotKeysHolder::EXECUTION); }

void Actions::unblockExecution() { setHoldersEnabled(true, HotKeysHolder::EXECUTION); }

void Actions::apply(const Actions &edited)
{
    bool changed = false;
    for (const SerializableHolder *other : edited.holders()) {
        // assign stands left of the || on purpose: with changed first, the short circuit would
        // skip all entries after the first changed one. Ids this registry lacks are passed over.
        if (SerializableHolder *own = m_holders.value(other->id()))
            changed = own->assign(*other) || changed;
    }
    if (changed)
        save();
}

void Actions::save()
{
    // Calling an empty std::function would throw, so the store's function is tested first.
    if (const FileStore &store = theFileStore(); store.save)
        store.save(*this);
}

// Modifiers are ignored, so Ctrl+4 counts as the move on "4". Num Lock is not: a keypad Left does
// not match "4" here.
bool Actions::jogsWith(const QKeyEvent *event) const
{
    for (auto entry = m_actions.cbegin(); entry != m_actions.cend(); ++entry) {
        if (HotKeys::isMoveAction(entry.key()) && entry.value()->isEnabled()
            && bindsKey(entry.value(), event, true))
            return true;
    }
    return false;
}

// Unlike in jogsWith, modifiers must match exactly, and each action decides whether its keypad key
// counts with Num Lock off.
bool Actions::actsOverTyping(const QKeyEvent *event) const
{
    for (const Action *action : m_actions) {
        if (action->actsOverTyping() && bindsKey(action, event, false, action->isNumLockFree()))
            return true;
    }
    return false;
}

// Compares the whole portable text exactly. Qt writes letters there in upper case, so "W" finds a
// key that "w" misses. If several actions share the combination, the lowest id wins.
QPair<QString, QString> Actions::findByKeyText(const QString &text) const
{
    for (const Action *action : m_actions) {
        for (const QKeySequence &keys : action->keySequences()) {
            if (keys.toString(QKeySequence::PortableText) == text)
                return { action->text(), text };
        }
    }
    return {};
}

void Actions::openEditor(QWidget *parent)
{
    const EditorCreator &creator = theEditorCreator();
    if (!creator) {
        qWarning() << "[hotkeys]"
                   << "no hot-key editor in this program";
        return;
    }
    // open() returns at once and no pointer is kept, so closing the dialog has to delete it.
    QDialog *editor = creator(this, parent);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->open();
}

} // namespace hotkey
