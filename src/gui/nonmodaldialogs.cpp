/*
 * Builds dialogs that hand control back to the caller without waiting for an answer. The four
 * message functions pass their icon to one helper, which posts the opening; the notice is built
 * apart because its modality differs. The integer input opens directly and reports through a
 * callback. Each dialog is deleted on closing, so a pointer kept beyond that dangles.
 */
#include "nonmodaldialogs.h"

#include "util/postable.h"

#include <QInputDialog>

namespace {

QMessageBox *showMessage(QMessageBox::Icon icon, QWidget *parent, const QString &title,
    const QString &text, QMessageBox::StandardButtons buttons)
{
    auto *box = new QMessageBox(
        icon, title, text, buttons, parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Unlike exec(), open() runs no nested event loop.
    postToThread(box, [box] { box->open(); });
    return box;
}

} // namespace

QMessageBox *showCriticalMessage(QWidget *parent, const QString &title, const QString &text,
    QMessageBox::StandardButtons buttons)
{
    return showMessage(QMessageBox::Critical, parent, title, text, buttons);
}

QMessageBox *showWarningMessage(QWidget *parent, const QString &title, const QString &text,
    QMessageBox::StandardButtons buttons)
{
    return showMessage(QMessageBox::Warning, parent, title, text, buttons);
}

QMessageBox *showQuestionMessage(QWidget *parent, const QString &title, const QString &text,
    QMessageBox::StandardButtons buttons)
{
    return showMessage(QMessageBox::Question, parent, title, text, buttons);
}

QMessageBox *showInformationMessage(QWidget *parent, const QString &title, const QString &text,
    QMessageBox::StandardButtons buttons)
{
    return showMessage(QMessageBox::Information, parent, title, text, buttons);
}

QMessageBox *showNoticeMessage(QWidget *parent, const QString &title, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    // show() keeps the modality set above, whereas open() would make the box window-modal.
    postToThread(box, [box] { box->show(); });
    return box;
}

void showIntegerInput(QWidget *parent, const QString &title, const QString &label, int value,
    int minimum, int maximum, int step, const std::function<void(int)> &accepted)
{
    auto *dialog = new QInputDialog(parent);
    dialog->setInputMode(QInputDialog::IntInput);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    // The range goes first because a value is clipped to the range in force: under the default of
    // 0 to 99, a value of 500 would become 99.
    dialog->setIntRange(minimum, maximum);
    dialog->setIntValue(value);
    dialog->setIntStep(step);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The lambda holds its own copy of the callback, which must not be empty, since calling an
    // empty std::function throws.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, accepted](int result) {
        if (result == QDialog::Accepted)
            accepted(dialog->intValue());
    });
    dialog->open();
}
