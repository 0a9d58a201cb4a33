#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace support {

// What a window that asks shows: a box's text, another window's title.
inline QString shownText(const QWidget *window)
{
    if (const auto *box = qobject_cast<const QMessageBox *>(window))
        return box->text();
    return window->windowTitle();
}

// Answers each modal window that opens while it lives, progress windows
// aside, once, in the order given; what it met is kept: a box's text, another
// window's title. A handler gets the window.
class ModalAnswers : public QObject
{
public:
    using Handler = std::function<void(QWidget *)>;

    explicit ModalAnswers(QList<Handler> handlers)
        : m_handlers(std::move(handlers))
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswers::answer);
        m_timer.start(0);
        living() << this;
    }
    ~ModalAnswers() override { living().removeOne(this); }

    // Whether a living ModalAnswers answers that window: it has answered it,
    // or has answers left for the next one.
    static bool expects(const QWidget *window)
    {
        for (const ModalAnswers *answers : qAsConst(living())) {
            if (!answers->m_handlers.isEmpty() || answers->wasAnswered(window))
                return true;
        }
        return false;
    }

    QList<QWidget *> met;
    QStringList texts;

private:
    void answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        // A progress window is no question: it closes itself once its work
        // is done, and shows only when the work takes long (a busy machine).
        if (!modal || wasAnswered(modal) || qobject_cast<QProgressDialog *>(modal))
            return;
        if (m_handlers.isEmpty())
            return;
        met << modal;
        m_answered << modal;
        texts << shownText(modal);
        m_handlers.takeFirst()(modal);
    }

    // By a guarded pointer, not the address: boxes opened one after another
    // by the same function often sit at the same stack address, and the
    // second one must be answered too.
    bool wasAnswered(const QWidget *modal) const
    {
        for (const QPointer<QWidget> &answered : m_answered) {
            if (answered == modal)
                return true;
        }
        return false;
    }

    static QList<ModalAnswers *> &living()
    {
        static QList<ModalAnswers *> all;
        return all;
    }

    QList<Handler> m_handlers;
    QList<QPointer<QWidget>> m_answered;
    QTimer m_timer;
};

// Clicks that button of a message box; any other window is closed.
inline ModalAnswers::Handler press(QMessageBox::StandardButton button)
{
    return [button](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (box && box->button(button))
            box->button(button)->click();
        else
            modal->close();
    };
}

// Names files in a file dialog as if typed into its name field: a path, or
// several names in quotes. A dialog already active has given that field the
// focus, and selectFile leaves a focused field as it is: the name would be
// lost, and the dialog would wait for one. Whether the activation or the
// answer comes first is the window system's, and a busy machine's, to say.
inline void nameFiles(QFileDialog *dialog, const QString &names)
{
    QWidget *focused = QApplication::focusWidget();
    if (focused && dialog->isAncestorOf(focused))
        focused->clearFocus();
    dialog->selectFile(names);
}

// Accepts a file dialog with that path, or cancels it for an empty one.
inline ModalAnswers::Handler choose(const QString &path)
{
    return [path](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        nameFiles(dialog, path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    };
}

} // namespace support
