/*
 * Edits the connection settings, serial or TCP, in one form. The binders tie each field to its
 * setting, the constructor fills the lists of ports and types, and a change of type swaps the
 * serial fields for the TCP ones. The port list comes from a replaceable lister that all pages
 * share.
 */
#include "connectionsettingspage.h"

#include "controller/connection/serialconnection.h"
#include "gui/ipvalidator.h"
#include "settings/mainsettings.h"
#include "ui_connectionsettingspage.h"

#include <QIntValidator>
#include <QMetaEnum>

namespace settings_adapter {

QList<ui_binders::UIBinder *> ConnectionSettingsPage::getBinders(
    Ui::ConnectionSettingsPage *form, MainSettings *settings)
{
    // The type is bound by its position in the list, so the constructor must add the key names in
    // the order of the enum's values.
    return {
        new ui_binders::CurrentIndex<QComboBox *, MainSettings::ConnectionType>(
            form->cboConnectionType,
            new ui_binders::StorageFilter<MainSettings::ConnectionType>(&settings->connProtocol)),
        new ui_binders::CurrentText<QComboBox *, QString>(
            form->cboPort, new ui_binders::StorageFilter<QString>(&settings->port)),
        new ui_binders::CurrentText<QComboBox *, int>(
            form->cboBaud, new ui_binders::StorageFilter<int>(&settings->baud)),
        new ui_binders::Text<QLineEdit *>(
            form->txtTCPIP, new ui_binders::StorageFilter<QString>(&settings->tcpIP)),
        new ui_binders::Value<QSpinBox *, int>(
            form->txtTCPPort, new ui_binders::StorageFilter<int>(&settings->tcpPort)),
    };
}

} // namespace settings_adapter

namespace {

// One lister for the whole program, made on first use. While it is empty, refreshPorts() asks
// SerialConnection instead.
ConnectionSettingsPage::PortLister &portLister()
{
    static ConnectionSettingsPage::PortLister lister;
    return lister;
}

} // namespace

// The adapter base is built before ui is assigned, so the lambda fetches the form when called.
ConnectionSettingsPage::ConnectionSettingsPage(QWidget *parent)
    : QWidget(parent)
    , settings_adapter::ConnectionSettingsPage([this] { return ui; })
    , ui(new Ui::ConnectionSettingsPage)
{
    ui->setupUi(this);
    refreshPorts();
    // The type's key names, shown as they are stored.
    const QMetaEnum types = QMetaEnum::fromType<MainSettings::ConnectionType>();
    for (int i = 0; i < types.keyCount(); ++i)
        ui->cboConnectionType->addItem(QString::fromLatin1(types.key(i)));
    ui->txtTCPIP->setValidator(new IPValidator(this));
    ui->cboBaud->setValidator(new QIntValidator(0, 90000000, this));
    ui->cboBaud->setInputMethodHints(Qt::ImhDigitsOnly);
    // The serial fields show at first; on_cboConnectionType_currentIndexChanged() swaps them when
    // the type changes later.
    ui->serialWidget->setVisible(true);
    ui->tcpWidget->setVisible(false);
}

ConnectionSettingsPage::~ConnectionSettingsPage() { delete ui; }

void ConnectionSettingsPage::setPortLister(PortLister lister) { portLister() = std::move(lister); }

void ConnectionSettingsPage::refreshPorts()
{
    const QStringList names = portLister()
        ? portLister()()
        : controller::connection::SerialConnection::availablePorts();
    // Ports enumerated as COM1, COM2, COM3 end up listed as COM3, COM2, COM1, with COM1 current.
    ui->cboPort->clear();
    // Each name goes first, so the list is reversed and the first port
    // enumerated stays the current one.
    for (const QString &name : names)
        ui->cboPort->insertItem(0, name);
}

void ConnectionSettingsPage::on_cmdRefresh_clicked() { refreshPorts(); }

void ConnectionSettingsPage::on_cboConnectionType_currentIndexChanged(int index)
{
    // The list index is compared with the enum value itself. An index other than TCP, even -1 for
    // no selection, shows the serial fields.
    const bool tcp = index == MainSettings::TCP;
    ui->tcpWidget->setVisible(tcp);
    ui->serialWidget->setVisible(!tcp);
}
