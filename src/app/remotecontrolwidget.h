#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class RemoteControlWidget;
}

namespace remote_control {
class RemoteControl;
}

// The pendant page of the remotes window: the pendants attached, and the one
// remembered even while unplugged, to choose from; the choice reaches the hub
// only through apply.
class RemoteControlWidget : public QWidget
{
    Q_OBJECT
public:
    explicit RemoteControlWidget(QWidget *parent = nullptr);
    ~RemoteControlWidget() override;

    // Hands the chosen pendant, or none, to the hub.
    void apply();

private Q_SLOTS:
    void on_refreshButton_clicked();
    void on_cbDevice_currentIndexChanged(int index);

private:
    void fillDevices();
    int currentDeviceIndex() const;
    QString chosenDevice() const;

    std::unique_ptr<Ui::RemoteControlWidget> ui;
    remote_control::RemoteControl *m_remoteControl;
};
