#pragma once

#include "services/controlbench.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QWidget>

// The settings of a controller with every key the pages read: four axes, A
// rotary, the tool mode, spindle sync, an extension board on the UART, and
// the encoders' function and axis keys.
inline QList<QByteArray> pageBoardSettings()
{
    return { "$5=0", "$6=0", "$14=0", "$19=0", "$32=0", "$345=1", "$370=0", "$372=0", "$374=0",
        "$375=0", "$376=8", "$453=3", "$500=0", "$501=0", "$502=0", "$510=0", "$511=0", "$512=0" };
}

// The settings with one key's value replaced, or added when absent.
inline QList<QByteArray> withSetting(QList<QByteArray> settings, int key, int value)
{
    const QByteArray prefix = "$" + QByteArray::number(key) + "=";
    const QByteArray line = prefix + QByteArray::number(value);
    for (QByteArray &existing : settings) {
        if (existing.startsWith(prefix)) {
            existing = line;
            return settings;
        }
    }
    settings << line;
    return settings;
}

inline QList<QByteArray> withoutSetting(QList<QByteArray> settings, int key)
{
    const QByteArray prefix = "$" + QByteArray::number(key) + "=";
    for (int i = settings.size() - 1; i >= 0; --i) {
        if (settings.at(i).startsWith(prefix))
            settings.removeAt(i);
    }
    return settings;
}

// The widget in a grid cell, null when the cell is empty.
template <class Widget> Widget *gridWidget(const QGridLayout *grid, int row, int column)
{
    QLayoutItem *item = grid->itemAtPosition(row, column);
    return item ? qobject_cast<Widget *>(item->widget()) : nullptr;
}

// The widgets of a grid's column below its header, top to bottom.
template <class Widget> QList<Widget *> gridColumn(const QGridLayout *grid, int column)
{
    QList<Widget *> widgets;
    for (int row = 1; row < grid->rowCount(); ++row) {
        if (Widget *widget = gridWidget<Widget>(grid, row, column))
            widgets << widget;
    }
    return widgets;
}

template <class Child> Child *field(const QObject *parent, const char *name)
{
    return parent->findChild<Child *>(QString::fromLatin1(name));
}
