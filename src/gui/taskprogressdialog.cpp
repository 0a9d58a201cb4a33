#include "taskprogressdialog.h"

#include "guihelpers.h"
#include "util/cancelexception.h"
#include "util/postable.h"
#include "util/threadtask.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

namespace {

// Tasks expected to end sooner than this show no dialog.
constexpr qint64 longestQuietTaskMs = 999;
// How long events are pumped between two looks at an unestimated task: short,
// so that a quick task is not kept waiting; the bound is 100 ms.
constexpr int quietCheckMs = 10;
constexpr int tickMs = 100;

// A window given as the parent takes the dialog itself: window-modal over
// nothing would block nothing.
QWidget *dialogParentFor(QObject *parent)
{
    if (QWidget *outermost = outermostWidgetOf(parent))
        return outermost;
    return qobject_cast<QWidget *>(parent);
}

} // namespace

TaskProgressDialog::TaskProgressDialog(QObject *parent)
    : QObject(parent)
    , m_dialogParent(dialogParentFor(parent))
{
    m_dialog = new QProgressDialog(QString(), tr("Abort"), 0, 0, m_dialogParent);
    m_dialog->setAutoReset(false);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setFixedHeight(m_dialog->sizeHint().height());
    m_dialog->setStyleSheet(
        QStringLiteral("QProgressBar {text-align: center; qproperty-format: \"\"}"));
    connect(m_dialog, &QProgressDialog::canceled, this, &TaskProgressDialog::abort);
}

TaskProgressDialog::~TaskProgressDialog() { delete m_dialog; }

void TaskProgressDialog::waitFor(AsyncTask *task, const QString &label)
{
    m_task = task;
    if (waitForEstimate() && m_task && !m_task->isFinished())
        showProgress(label);
    if (auto *threadTask = qobject_cast<ThreadTask *>(m_task.data()))
        threadTask->wait();
    if (m_task && m_task->isCancelled())
        throw CancelException();
}

void TaskProgressDialog::setLabelText(const QString &text)
{
    postToThread(this, [this, text] {
        if (m_dialog)
            m_dialog->setLabelText(text);
    });
}

bool TaskProgressDialog::waitForEstimate()
{
    while (m_task && !m_task->isFinished()) {
        if (m_task->estimatedTimeMs() > longestQuietTaskMs)
            return true;
        QEventLoop loop;
        QTimer::singleShot(quietCheckMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return false;
}

void TaskProgressDialog::showProgress(const QString &label)
{
    if (!m_dialog)
        return;
    updateMaximum();
    QTimer tick;
    tick.setInterval(tickMs);
    connect(&tick, &QTimer::timeout, this, [this] {
        if (!m_task || !m_dialog)
            return;
        updateMaximum();
        m_dialog->setValue(m_task->progress());
        if (m_task->isFinished())
            m_dialog->accept();
    });
    tick.start();
    if (!label.isEmpty())
        m_dialog->setLabelText(label);
    m_dialog->setValue(m_task->progress());
    const int result = m_dialog->exec();
    tick.stop();
    // Closed some other way than by the finished task: the operator wants out.
    if (result != QDialog::Accepted && m_task && !m_task->isFinished())
        m_task->cancel();
}

void TaskProgressDialog::updateMaximum()
{
    const int maximum = m_task->maximum();
    if (maximum == m_shownMaximum)
        return;
    m_shownMaximum = maximum;
    m_dialog->setMaximum(maximum);
}

void TaskProgressDialog::abort()
{
    if (m_task)
        m_task->cancel();
}
