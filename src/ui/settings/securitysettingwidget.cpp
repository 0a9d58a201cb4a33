/*
 * Lets the operator set, change or delete the password of the controller properties. The buttons
 * follow the stored state: only Set while there is no password, only Change and Delete while there
 * is one. Each click runs a modal dialog through ask(), proves the current password where one
 * exists, and passes the result of the store to finishStore(), which refreshes the buttons.
 */
#include "securitysettingwidget.h"

#include "passwordform.h"
#include "securitymanager.h"
#include "ui_securitysettingwidget.h"

#include <QMessageBox>

namespace {

// Runs a modal password dialog of that mode over the page; the dialog is
// gone when this returns. Empty when it was cancelled.
struct Answer
{
    bool accepted = false;
    QString oldPassword;
    QString password;
};

Answer ask(int mode, QWidget *page)
{
    const std::unique_ptr<PasswordForm> dialog = std::make_unique<PasswordForm>(mode, page);
    Answer answer;
    // The texts are copied while the dialog still exists, and only when it was accepted; after a
    // cancel both stay empty.
    answer.accepted = dialog->exec() == QDialog::Accepted;
    if (answer.accepted) {
        answer.oldPassword = dialog->oldPassword();
        answer.password = dialog->password();
    }
    return answer;
}

} // namespace

SecuritySettingWidget::SecuritySettingWidget(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::SecuritySettingWidget>())
    , m_security(new SecurityManager(this))
{
    m_ui->setupUi(this);
    updateButtons();
}

SecuritySettingWidget::~SecuritySettingWidget() = default;

// hasPassword() is also true when the stored text cannot be read, so Set is not offered in that
// case.
void SecuritySettingWidget::updateButtons()
{
    const bool locked = m_security->hasPassword();
    m_ui->btn_setPassword->setHidden(locked);
    m_ui->btn_changePassword->setVisible(locked);
    m_ui->btn_deletePassword->setVisible(locked);
}

// No current password is asked for, because this button shows only while none is set.
void SecuritySettingWidget::on_btn_setPassword_clicked()
{
    const Answer answer = ask(PasswordForm::NewPassword, this);
    if (!answer.accepted)
        return;
    finishStore(m_security->setPassword(answer.password));
}

void SecuritySettingWidget::on_btn_changePassword_clicked()
{
    // Asked again until the current password is right or the operator
    // cancels.
    for (;;) {
        const Answer answer = ask(PasswordForm::ChangePassword, this);
        if (!answer.accepted)
            return;
        // The new password is stored only after the old one has matched. After a wrong one a new
        // dialog opens with empty answers, so both have to be typed again.
        if (checkCurrentPassword(answer.oldPassword)) {
            finishStore(m_security->setPassword(answer.password));
            return;
        }
    }
}

void SecuritySettingWidget::on_btn_deletePassword_clicked()
{
    for (;;) {
        const Answer answer = ask(PasswordForm::DeletePassword, this);
        if (!answer.accepted)
            return;
        // In this mode the dialog hides the row for the old password, so the current one arrives
        // in the ordinary password field.
        if (checkCurrentPassword(answer.password)) {
            finishStore(m_security->deletePassword());
            return;
        }
    }
}

// Called after setting, changing and deleting. The buttons are read back from the store rather
// than set from the result, so they show the actual state after a failure too.
void SecuritySettingWidget::finishStore(bool stored)
{
    if (!stored) {
        QMessageBox::critical(this, tr("Password not stored"),
            tr("The change could not be stored in the database; the lock is as it was."),
            QMessageBox::Ok);
    }
    updateButtons();
}

// Reports the mismatch itself, so the callers only have to ask again.
bool SecuritySettingWidget::checkCurrentPassword(const QString &password)
{
    if (m_security->checkPassword(password))
        return true;
    QMessageBox::critical(
        this, tr("Incorrect password"), tr("The current password is incorrect"), QMessageBox::Ok);
    return false;
}
