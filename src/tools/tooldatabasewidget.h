#pragma once

#include <QWidget>

class QTableView;
class ToolDatabaseModel;

// The tool database page of the tools dialog: the machine's tools in an
// editable table, written back by apply.
class ToolDatabaseWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ToolDatabaseWidget(QWidget *parent = nullptr);
    ~ToolDatabaseWidget() override;

    // Reads the tools afresh; the page is then clean.
    void load();
    // Only with unsaved changes: an empty table deletes every tool, else every
    // row is saved in order; then the page reloads.
    void apply();
    bool isDirty() const { return m_dirty; }
    // Forgets the unsaved changes; the table stays as it is.
    void clearDirty() { m_dirty = false; }
    ToolDatabaseModel *model() const { return m_model; }

Q_SIGNALS:
    void updateToolChangeSettings();

private:
    void markDirty() { m_dirty = true; }

    ToolDatabaseModel *m_model;
    QTableView *m_table;
    bool m_dirty = false;
};
