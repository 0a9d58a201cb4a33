#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

class ATaskList;
class Settings;
class TaskAttributes;

// Task-list files: the header of the list at the top level and one group
// per task, "task" and the row with at least four digits. The folder
// "tasklist" of the application directory is where lists go by default.
// Holds nothing but that folder; create one for each use.
class TaskListSettings
{
public:
    // Receives the suggested path and returns the chosen one, empty when the
    // user cancelled.
    using PathChooser = std::function<QString(const QString &suggested)>;

    TaskListSettings();

    // The folder with its trailing "/", created when missing.
    QString directory() const;
    // The files of the folder whose names end in ".ini".
    int iniFileCount() const;

    // Rewrites the list's file, or a storage in memory, with the list alone,
    // and returns every key with its value (a task's keys under its group).
    QVariantMap save(const ATaskList *list, bool inMemory);
    // False without tasks or file name, and when the file could not be
    // written.
    bool saveToFile(ATaskList *list);
    // Asks the chooser for a path, suggesting the list's file or the next
    // free number in the folder, and saves there. False when the list has no
    // task, the user cancelled or the file could not be written.
    bool saveAs(ATaskList *list, const PathChooser &chooser);
    // Appends the tasks of the list's file and takes its header. False, with
    // the list untouched, without file name or file.
    bool load(ATaskList *list);

    // "0000" style row text of a task's group.
    static QString paddedIndex(int row);

private:
    void write(Settings &settings, const ATaskList *list);
    void writeHeader(Settings *settings, const ATaskList *list);
    void writeTask(Settings *settings, const TaskAttributes &attributes, const QString &group);
    void readHeader(Settings *settings, ATaskList *list);
    void readTask(
        ATaskList *list, const QString &group, const QString &gcodeFile, Settings *settings);

    QString m_directory;
};
