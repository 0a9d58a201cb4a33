#pragma once

#include "util/asynctask.h"

#include <QObject>
#include <QPointer>

class QProgressDialog;

// Lets the GUI thread wait for a background task while the event loop runs,
// and shows a window-modal progress dialog with "Abort" only when the task is
// estimated to take a second or more. Created on the stack; serves one wait.
class TaskProgressDialog : public QObject
{
    Q_OBJECT

public:
    // The dialog belongs to the outermost widget above parent, or to parent
    // itself when no widget is above it.
    explicit TaskProgressDialog(QObject *parent);
    ~TaskProgressDialog() override;

    // Returns once the task has finished (a thread task's thread too); throws
    // CancelException when it was cancelled. The task must outlive the call.
    void waitFor(AsyncTask *task, const QString &label = QString());
    AsyncTask *task() const { return m_task; }
    // Any thread: the text is set on this object's thread.
    void setLabelText(const QString &text);

private:
    bool waitForEstimate();
    void showProgress(const QString &label);
    void updateMaximum();
    void abort();

    QWidget *m_dialogParent = nullptr;
    QPointer<AsyncTask> m_task;
    // Guarded: the dialog's parent may go first.
    QPointer<QProgressDialog> m_dialog;
    int m_shownMaximum = 0;
};
