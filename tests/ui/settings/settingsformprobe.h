/*
 * Helps settings tests to observe a form: ChangeLog records which settings announce a change while
 * it lives, control finds a widget by its object name, and shown turns that widget into text to
 * compare.
 */
#pragma once

#include "settings/mainsettings.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDebug>
#include <QLineEdit>
#include <QList>
#include <QStringList>
#include <QWidget>

// What the settings suites read off a form and its settings.
namespace settingsform {

// The keys of the settings that announced a change, in order.
class ChangeLog
{
public:
    explicit ChangeLog(MainSettings *settings)
    {
        // Only the attributes present at this moment are watched. One that is not a SavedAttribute
        // is logged under an empty key.
        for (Attribute *attribute : settings->children()) {
            const auto *saved = dynamic_cast<SavedAttribute *>(attribute);
            const QString key = saved ? saved->persistKey() : QString();
            m_connections << QObject::connect(
                attribute->events(), &AttrEvents::changed, [this, key] { keys << key; });
        }
    }
    ~ChangeLog()
    {
        // The lambdas hold a pointer to this log and have no receiver that would end them, so
        // without this a later change would write into a destroyed object.
        for (const QMetaObject::Connection &connection : qAsConst(m_connections))
            QObject::disconnect(connection);
    }
    ChangeLog(const ChangeLog &) = delete;
    ChangeLog &operator=(const ChangeLog &) = delete;

    QStringList keys;

private:
    QList<QMetaObject::Connection> m_connections;
};

template <class W = QWidget> W *control(QWidget *form, const char *name)
{
    W *found = form->findChild<W *>(QLatin1String(name));
    if (!found)
        qWarning() << "no control" << name;
    return found;
}

// What a control shows, as the operator reads it.
inline QString shown(const QWidget *widget)
{
    if (const auto *box = qobject_cast<const QComboBox *>(widget))
        return box->currentText();
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
        return spin->text();
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    // Other kinds of widget, and null from a failed control(), give an empty string.
    return QString();
}

} // namespace settingsform
