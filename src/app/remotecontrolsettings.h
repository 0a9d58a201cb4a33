#pragma once

#include <QMainWindow>

#include <memory>

namespace Ui {
class RemoteControlSettings;
}

// The window "Remotes and gamepads": the pendant page and the gamepad page
// under one OK, Cancel and Apply.
class RemoteControlSettings : public QMainWindow
{
    Q_OBJECT
public:
    explicit RemoteControlSettings(QWidget *parent = nullptr);
    ~RemoteControlSettings() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private Q_SLOTS:
    void on_okButton_clicked();
    void on_cancelButton_clicked();
    void on_applyButton_clicked();

private:
    std::unique_ptr<Ui::RemoteControlSettings> ui;
};
