#pragma once

#include <QAbstractListModel>
#include <QPointer>

class ProgramTaskList;

// The rows of the task settings dialog: "Common settings", then one row per
// task of the list. It follows none of the list's signals: the dialog's copy
// changes no task count while it is shown.
class TaskSettingsListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit TaskSettingsListModel(QObject *parent = nullptr);
    ~TaskSettingsListModel() override;

    // Before the model is given to a view; signals nothing.
    void setTaskList(ProgramTaskList *list);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Qt::UserRole: the list for row 0, the task of row n at index n - 1, as
    // void pointers.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QPointer<ProgramTaskList> m_list;
};
