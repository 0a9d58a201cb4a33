/*
 * One dialog serves four password questions. The mode picks the title and the rows to show, and
 * validate() decides whether Save may close the dialog. The dialog checks only that the new
 * password and its confirmation agree; whether an old password is right is left to the caller, who
 * reads the texts after exec().
 */
#include "passwordform.h"

#include "ui_passwordform.h"

PasswordForm::PasswordForm(int mode, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::PasswordForm>())
{
    m_ui->setupUi(this);
    // The mode comes first, because validate() reads m_mode to know whether the confirmation
    // counts.
    setMode(mode);
    validate();
}

PasswordForm::~PasswordForm() = default;

QString PasswordForm::password() const { return m_ui->line_password->text(); }

QString PasswordForm::oldPassword() const { return m_ui->line_oldPassword->text(); }

// Connected by setupUi() through its name, so it must keep matching the button's object name. On a
// mismatch the dialog stays open with the label showing.
void PasswordForm::on_btn_save_clicked()
{
    if (validate())
        accept();
}

void PasswordForm::on_brn_cancel_clicked() { reject(); }

void PasswordForm::setMode(int mode)
{
    m_mode = mode;
    switch (mode) {
    case NewPassword:
        setWindowTitle(tr("New password"));
        m_ui->w_oldPasswod->hide();
        break;
    case ChangePassword:
        setWindowTitle(tr("Change password"));
        m_ui->lbl_password->setText(tr("New password:"));
        break;
    case DeletePassword:
        setWindowTitle(tr("Delete password"));
        m_ui->w_oldPasswod->hide();
        m_ui->w_confirmPasswod->hide();
        break;
    case UnlockMenu:
        setWindowTitle(tr("Unlock menu"));
        m_ui->w_oldPasswod->hide();
        m_ui->w_confirmPasswod->hide();
        m_ui->btn_save->setText(tr("Unlock"));
        break;
    default:
        break;
    }
    // Hidden, not visible: before the dialog is shown nothing is visible.
    int height = this->height();
    if (m_ui->w_confirmPasswod->isHidden())
        height -= m_ui->w_confirmPasswod->height();
    if (m_ui->w_newPasswod->isHidden())
        height -= m_ui->w_newPasswod->height();
    resize(width(), height);
}

bool PasswordForm::validate()
{
    // Deleting and unlocking ask for an existing password and hide the confirmation row, so its
    // text must not block them.
    const bool confirmationCounts = m_mode != DeletePassword && m_mode != UnlockMenu;
    const bool mismatch
        = confirmationCounts && m_ui->line_password->text() != m_ui->line_confirmPassword->text();
    m_ui->lbl_passwordEqual->setVisible(mismatch);
    return !mismatch;
}
