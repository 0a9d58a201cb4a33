#pragma once

#include <QList>
#include <QMap>
#include <QWidget>

#include <memory>

class IToolsHost;
class QModelIndex;
class ToolDatabaseModel;
class ToolDbEntry;
namespace Ui {
class ToolDatabaseWidget;
}

// The tool database page of the tools dialog: the machine's tools in an
// editable table, written back by Apply, which then rewrites the connected
// controller's tool table where a holder's length or its tool's radius
// differs from what the controller last reported.
class ToolDatabaseWidget : public QWidget
{
    Q_OBJECT

public:
    // mainWindow writes the controller's tool table; without one nothing is
    // written to the controller.
    explicit ToolDatabaseWidget(IToolsHost *mainWindow = nullptr, QWidget *parent = nullptr);
    ~ToolDatabaseWidget() override;

    // Reads the tools afresh; the page is then clean.
    void load();
    // Only with unsaved changes: stores the table, deletes the removed
    // tools, brings the controller's tool table in line, reloads. A write the
    // database refuses ends it with a critical box and false: the table and
    // its unsaved mark stay, and nothing is sent.
    bool apply();
    bool isDirty() const { return m_dirty; }
    // Forgets the unsaved changes; the table stays as it is.
    void clearDirty() { m_dirty = false; }
    ToolDatabaseModel *model() const { return m_model; }

Q_SIGNALS:
    void updateToolChangeSettings();

private Q_SLOTS:
    void onAddButtonClicked();
    void onDeleteButtonClicked();
    void onDeleteAllButtonClicked();
    void onApplyButtonClicked();
    void onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

private:
    void markDirty() { m_dirty = true; }
    // Every row and removal in one transaction: a write that fails leaves
    // the database as it was.
    bool storeTable();
    static bool writeTable(
        const QList<ToolDbEntry> &tools, const QList<int> &removedIds, QMap<int, int> *insertedIds);
    static bool deleteTool(int id);
    void syncControllerTools();

    std::unique_ptr<Ui::ToolDatabaseWidget> m_ui;
    ToolDatabaseModel *m_model;
    IToolsHost *m_mainWindow;
    bool m_dirty = false;
    // Stored tools taken out of the table since the last apply.
    QList<int> m_removedIds;
};
