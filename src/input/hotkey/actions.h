#pragma once

#include "input/hotkey/hotkeys.h"

#include <QMap>
#include <QObject>

class QWidget;

namespace hotkey {

class Action;
class ActionsGroup;
class SerializableHolder;

// The hot-key registry: the four groups with every entry that "hotkeys.ini"
// keeps, each without keys until they are set or loaded.
class Actions : public QObject
{
    Q_OBJECT
public:
    explicit Actions(QObject *parent = nullptr);
    ~Actions() override;

    // The application's registry; null when there is none.
    static Actions *instance();

    const QMap<HotKeys::Group, ActionsGroup *> &groups() const { return m_groups; }
    // The entry of that action, or null.
    SerializableHolder *holder(HotKeys::Action id) const;
    // The entry of that action as something to perform, or null.
    Action *action(HotKeys::Action id) const;

    // All hot keys on or off; enabledChanged only on a change.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // The window's key presses perform the active actions whose keys they
    // match, while hot keys are on; the window must outlive nothing here.
    void init(QWidget *window);
    // The hot-key editor for this registry, shown without blocking.
    void openEditor(QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void enabledChanged();

private:
    QMap<HotKeys::Group, ActionsGroup *> m_groups;
    bool m_enabled = true;
};

} // namespace hotkey
