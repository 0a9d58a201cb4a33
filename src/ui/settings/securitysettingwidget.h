#pragma once

#include <QWidget>

#include <memory>

class SecurityManager;

namespace Ui {
class SecuritySettingWidget;
}

// The settings page that sets, changes and deletes the password of the
// controller properties. Each change is stored at once: the settings
// dialog's OK and Cancel neither confirm nor undo it.
class SecuritySettingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SecuritySettingWidget(QWidget *parent = nullptr);
    ~SecuritySettingWidget() override;

    // Set alone without a password; Change and Delete with one.
    void updateButtons();

private Q_SLOTS:
    void on_btn_setPassword_clicked();
    void on_btn_changePassword_clicked();
    void on_btn_deletePassword_clicked();

private:
    // After a store of the lock: a critical box when it failed, then the
    // buttons of the stored state.
    void finishStore(bool stored);
    // Shows the critical box when the password is wrong.
    bool checkCurrentPassword(const QString &password);

    std::unique_ptr<Ui::SecuritySettingWidget> m_ui;
    // The lock keeps nothing of its own, so this one sees what the
    // application's sees.
    SecurityManager *m_security;
};
