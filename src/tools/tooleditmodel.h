#pragma once

#include <QAbstractTableModel>

// A table of stored tool rows that the operator edits before applying: it
// knows whether it differs from what was last loaded or saved.
class ToolEditModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    bool isDirty() const { return m_dirty; }
    // Signals only a change of the flag.
    void setDirty(bool dirty);
    void clearDirty() { setDirty(false); }

    // Lengths show with three decimals.
    static QString millimetres(double value) { return QString::number(value, 'f', 3); }

Q_SIGNALS:
    void modelChanged();
    void dirtyChanged();

private:
    bool m_dirty = false;
};
