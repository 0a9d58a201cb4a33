#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class PasswordForm;
}

// Asks for the password of the controller properties: a new one, a change
// (old and new), the current one to delete it, or the one that unlocks.
class PasswordForm : public QDialog
{
    Q_OBJECT
public:
    enum Mode {
        NewPassword = 0,
        ChangePassword = 1,
        DeletePassword = 2,
        UnlockMenu = 3,
    };

    // Any other mode shows every row under the form's own title.
    explicit PasswordForm(int mode, QWidget *parent = nullptr);
    ~PasswordForm() override;

    int mode() const { return m_mode; }
    QString password() const;
    QString oldPassword() const;

private Q_SLOTS:
    void on_btn_save_clicked();
    void on_brn_cancel_clicked();

private:
    void setMode(int mode);
    // Shows the mismatch label when the password and its confirmation
    // differ where the confirmation counts; true when they do not.
    bool validate();

    std::unique_ptr<Ui::PasswordForm> m_ui;
    int m_mode = NewPassword;
};
