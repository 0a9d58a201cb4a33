#include "input/hotkey/actions.h"

#include "input/hotkey/action.h"

#include "input/hotkey/actionsgroup.h"
#include "input/hotkey/frmhotkeys.h"
#include "input/hotkey/serializableholder.h"

#include <QKeyEvent>
#include <QWidget>

namespace hotkey {

namespace {

struct Entry
{
    HotKeys::Group group;
    HotKeys::Action action;
    const char *text;
};

// In creation order.
const Entry entries[] = {
    { HotKeys::COMMON, HotKeys::HOTKEYS_ON_OFF,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Keyboard control enable/disable") },
    { HotKeys::COMMON, HotKeys::CONSOLE, QT_TRANSLATE_NOOP("hotkey::Actions", "Console") },
    { HotKeys::COMMON, HotKeys::LEFT_PANEL, QT_TRANSLATE_NOOP("hotkey::Actions", "Left panel") },
    { HotKeys::COMMON, HotKeys::VISUALIZATION,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Visualization") },
    { HotKeys::JOGGING, HotKeys::JOG_FEED_XY_NEXT,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Feed XY next") },
    { HotKeys::JOGGING, HotKeys::JOG_FEED_XY_PREV,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Feed XY previous") },
    { HotKeys::JOGGING, HotKeys::JOG_FEED_Z_NEXT,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Feed Z next") },
    { HotKeys::JOGGING, HotKeys::JOG_FEED_Z_PREV,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Feed Z previous") },
    { HotKeys::JOGGING, HotKeys::JOG_STEP_NEXT, QT_TRANSLATE_NOOP("hotkey::Actions", "Step next") },
    { HotKeys::JOGGING, HotKeys::JOG_STEP_PREV,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Step previous") },
    { HotKeys::JOGGING, HotKeys::JOG_STOP, QT_TRANSLATE_NOOP("hotkey::Actions", "Stop jogging") },
    { HotKeys::JOGGING, HotKeys::JOG_X_LEFT, QT_TRANSLATE_NOOP("hotkey::Actions", "Move X left") },
    { HotKeys::JOGGING, HotKeys::JOG_X_RIGHT,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Move X right") },
    { HotKeys::JOGGING, HotKeys::JOG_Y_BACK, QT_TRANSLATE_NOOP("hotkey::Actions", "Move Y back") },
    { HotKeys::JOGGING, HotKeys::JOG_Y_AHEAD,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Move Y ahead") },
    { HotKeys::JOGGING, HotKeys::JOG_Z_DOWN, QT_TRANSLATE_NOOP("hotkey::Actions", "Move Z down") },
    { HotKeys::JOGGING, HotKeys::JOG_Z_UP, QT_TRANSLATE_NOOP("hotkey::Actions", "Move Z up") },
    { HotKeys::JOGGING, HotKeys::JOG_A_BACK, QT_TRANSLATE_NOOP("hotkey::Actions", "Move A back") },
    { HotKeys::JOGGING, HotKeys::JOG_A_AHEAD,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Move A ahead") },
    { HotKeys::JOGGING, HotKeys::JOG_MOD_FAST,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Fast jogging with max rate") },
    { HotKeys::JOGGING, HotKeys::JOG_MOD_1MM,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Jogging by 1mm") },
    { HotKeys::JOGGING, HotKeys::JOG_XY_WORK_ZERO,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Move to XY work zero") },
    { HotKeys::JOGGING, HotKeys::W_HOME,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Move to work zero XYZ") },
    { HotKeys::JOGGING, HotKeys::M_HOME,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Move to machine origin XYZ") },
    { HotKeys::JOGGING, HotKeys::FEED_PLUS,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Increase feed rate") },
    { HotKeys::JOGGING, HotKeys::FEED_MINUS,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Decrease feed rate") },
    { HotKeys::SPINDLE, HotKeys::SPINDLE_ON_OFF,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Spindle enable/disable") },
    { HotKeys::SPINDLE, HotKeys::SPINDLE_SLOW_DOWN,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Spindle slow down") },
    { HotKeys::SPINDLE, HotKeys::SPINDLE_SPEED_UP,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Spindle speed up") },
    { HotKeys::GCODE, HotKeys::GCODE_SEND, QT_TRANSLATE_NOOP("hotkey::Actions", "Send G code") },
    { HotKeys::GCODE, HotKeys::GCODE_PAUSE, QT_TRANSLATE_NOOP("hotkey::Actions", "Pause") },
    { HotKeys::GCODE, HotKeys::GCODE_SEND_PAUSE,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Send G code or pause") },
    { HotKeys::GCODE, HotKeys::GCODE_ABORT, QT_TRANSLATE_NOOP("hotkey::Actions", "Abort") },
    { HotKeys::GCODE, HotKeys::GCODE_SAFE_POSITION,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Safe position") },
    { HotKeys::GCODE, HotKeys::GCODE_ZERO_XY, QT_TRANSLATE_NOOP("hotkey::Actions", "Zero XY") },
    { HotKeys::GCODE, HotKeys::GCODE_ZERO_Z, QT_TRANSLATE_NOOP("hotkey::Actions", "Zero Z") },
    { HotKeys::GCODE, HotKeys::GCODE_PROBE_Z, QT_TRANSLATE_NOOP("hotkey::Actions", "Z probe") },
    { HotKeys::GCODE, HotKeys::GCODE_INSERT_LINE,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Insert line") },
    { HotKeys::GCODE, HotKeys::GCODE_DELETE_LINE,
        QT_TRANSLATE_NOOP("hotkey::Actions", "Delete line") },
};

Actions *theActions = nullptr;

} // namespace

Actions::Actions(QObject *parent)
    : QObject(parent)
{
    theActions = this;
    for (const Entry &entry : entries) {
        ActionsGroup *group = m_groups.value(entry.group);
        if (!group) {
            group = new ActionsGroup(entry.group, this);
            m_groups.insert(entry.group, group);
        }
        group->addAction(entry.action, tr(entry.text));
    }
}

Actions::~Actions()
{
    if (theActions == this)
        theActions = nullptr;
}

Actions *Actions::instance() { return theActions; }

Action *Actions::action(HotKeys::Action id) const { return qobject_cast<Action *>(holder(id)); }

void Actions::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT enabledChanged();
}

SerializableHolder *Actions::holder(HotKeys::Action id) const
{
    for (const ActionsGroup *group : m_groups) {
        if (SerializableHolder *found = group->actions().value(id))
            return found;
    }
    return nullptr;
}

void Actions::init(QWidget *window)
{
    if (window)
        window->installEventFilter(this);
}

void Actions::openEditor(QWidget *parent)
{
    auto *editor = new frmHotKeys(this, parent);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->open();
}

bool Actions::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !m_enabled)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const QKeySequence pressed(int(key->modifiers()) | key->key());
    for (const ActionsGroup *group : qAsConst(m_groups)) {
        for (SerializableHolder *holder : group->actions()) {
            auto *performed = qobject_cast<Action *>(holder);
            if (performed && holder->isActive() && !holder->keySequence().isEmpty()
                && holder->keySequence().matches(pressed) == QKeySequence::ExactMatch) {
                Q_EMIT performed->started(key->isAutoRepeat());
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace hotkey
