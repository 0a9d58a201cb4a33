#pragma once

#include "settings/records/repeattasklistattributes.h"
#include "settings/records/taskattributes.h"

#include <QString>

// What a task-list file holds of a list: the settings of its tasks in row
// order, the repeat settings, whether its programs skip tool changes and the
// file it belongs to. The list that runs its tasks stands above the stores and
// makes the tasks; the file store reads and writes through this part alone.
class ATaskList : public RepeatTaskListAttributes
{
    Q_OBJECT
public:
    explicit ATaskList(QObject *parent = nullptr);
    ~ATaskList() override;

    virtual int count() const = 0;
    bool isEmpty() const { return count() == 0; }
    // Null for a row out of range.
    virtual TaskAttributes *taskAttributes(int row) const = 0;
    // The settings of a new task for the file at the end of the list; its
    // program is not loaded.
    virtual TaskAttributes *appendTask(const QString &gcodeFile) = 0;

    // Empty until the list is opened from or saved to a file.
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    // The programs of the list skip the tool-change words M6 and T.
    bool ignoreM6TCommand() const { return m_ignoreM6TCommand; }
    void setIgnoreM6TCommand(bool ignore) { m_ignoreM6TCommand = ignore; }

private:
    QString m_fileName;
    bool m_ignoreM6TCommand = false;
};
