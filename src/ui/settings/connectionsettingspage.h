#pragma once

#include "settings/adapters/settingsadapter.h"

#include <QStringList>
#include <QWidget>

#include <functional>

namespace Ui {
class ConnectionSettingsPage;
}

namespace settings_adapter {

// The link to the controller: serial port and baud rate, or TCP address and
// port, chosen by the connection type.
class ConnectionSettingsPage : public SettingsAdapter<Ui::ConnectionSettingsPage>
{
public:
    using SettingsAdapter::SettingsAdapter;

    QList<ui_binders::UIBinder *> getBinders(
        Ui::ConnectionSettingsPage *form, MainSettings *settings) override;
};

} // namespace settings_adapter

Q_DECLARE_INTERFACE(
    settings_adapter::ConnectionSettingsPage, "settings_adapter::ConnectionSettingsPage")

// The connection page. Only the controls of the chosen type are shown; the
// hidden ones keep their values and are stored as well.
class ConnectionSettingsPage : public QWidget, public settings_adapter::ConnectionSettingsPage
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::ConnectionSettingsPage)
public:
    // The serial port names present, in the order the system lists them.
    using PortLister = std::function<QStringList()>;

    explicit ConnectionSettingsPage(QWidget *parent = nullptr);
    ~ConnectionSettingsPage() override;

    // Replaces the system's port list for the pages made from now on; an
    // empty lister restores it.
    static void setPortLister(PortLister lister);

    // Lists the ports again, the first one enumerated as the current text.
    void refreshPorts();

private Q_SLOTS:
    void on_cmdRefresh_clicked();
    void on_cboConnectionType_currentIndexChanged(int index);

private:
    Ui::ConnectionSettingsPage *ui;
};
