/*
 * Shows the controller's network settings and writes them back. The configuration keeps each
 * address as four consecutive keys, one per octet, so loading joins them into dotted text and
 * storing splits the text again. A loaded configuration may hold only some octets; the others are
 * then taken from what the field already shows. Storing needs a bound controller whose information
 * reports Ethernet, and it leaves out an address that is incomplete while the other settings are
 * still written.
 */
#include "ui/cncproperties/cncipproperties.h"

#include "controller/cncdataprovider.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "gui/guihelpers.h"
#include "gui/ipvalidator.h"
#include "ui/cncproperties/pagesettings.h"
#include "ui_cncipproperties.h"

#include <QDebug>
#include <QLineEdit>

namespace {

using controller::config::ConfigKeys;

// The octet a configuration does not hold.
constexpr int absentOctet = 500;
const QLatin1String incompleteClass("text-danger");

// True when the field holds a whole address.
bool markIncomplete(QLineEdit *field)
{
    // Asks the field's validator, so the mark means something only after the constructor has
    // installed one.
    const bool complete = field->hasAcceptableInput();
    if (complete)
        removeStyleClass(field, incompleteClass);
    else
        addStyleClass(field, incompleteClass);
    return complete;
}

} // namespace

CncIpProperties::CncIpProperties(QWidget *parent)
    : CncPropPage(parent)
    , ui(new Ui::CncIpProperties)
{
    ui->setupUi(this);
    // One validator serves all three fields. The page is its parent, because setValidator takes no
    // ownership.
    auto *validator = new IPValidator(this);
    for (QLineEdit *field : { ui->leGateway, ui->leIp, ui->leMask }) {
        field->setValidator(validator);
        // Marked while the text is no whole address: such a field is not
        // written, or half an address would take the controller off the net.
        connect(field, &QLineEdit::textChanged, this, [field] { markIncomplete(field); });
    }
    // The slot runs only when the index changes, so the first state is set by hand.
    updateStaticIpWidget();
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the header only
// declares that class.
CncIpProperties::~CncIpProperties() = default;

void CncIpProperties::on_cboProtocol_currentIndexChanged(int) { updateStaticIpWidget(); }

void CncIpProperties::updateStaticIpWidget()
{
    // Hiding the widget changes no field: store writes the three addresses whatever protocol is
    // chosen.
    ui->staticIpWidget->setVisible(ui->cboProtocol->currentIndex() == 0);
}

QString CncIpProperties::addressFromConfig(const controller::config::Config *config, int firstKey)
{
    QStringList parts;
    for (int key = firstKey; key < firstKey + 4; ++key) {
        int octet = absentOctet;
        if (config->contains(key))
            octet = intSetting(config, key);
        parts << QString::number(octet);
    }
    return parts.join(QLatin1Char('.'));
}

QString CncIpProperties::mergeAddress(const QString &fieldText, const QString &configText)
{
    const QStringList field = fieldText.split(QLatin1Char('.'));
    const QStringList fromConfig = configText.split(QLatin1Char('.'));
    const auto isOctet = [](const QStringList &parts, int i) {
        return i < parts.size() && parts.at(i).toInt(nullptr, 10) != absentOctet;
    };
    QStringList merged;
    for (int i = 0; i < 4; ++i) {
        if (isOctet(fromConfig, i))
            merged << fromConfig.at(i);
        else if (isOctet(field, i))
            merged << field.at(i);
        else
            merged << QStringLiteral("0");
    }
    return merged.join(QLatin1Char('.'));
}

void CncIpProperties::loadAddress(
    const controller::config::Config *config, QLineEdit *field, int firstKey)
{
    // One key present is enough to merge all four octets, and none leaves the field alone. Further
    // hits repeat the merge with the same result, since the other octets already stand in the
    // field.
    for (int key = firstKey; key < firstKey + 4; ++key) {
        if (config->contains(key))
            field->setText(mergeAddress(field->text(), addressFromConfig(config, firstKey)));
    }
}

void CncIpProperties::load(const controller::config::Config *config)
{
    if (config->contains(ConfigKeys::IP_PROTOCOL))
        ui->cboProtocol->setCurrentIndex(intSetting(config, ConfigKeys::IP_PROTOCOL));
    if (config->contains(ConfigKeys::IP_PORT))
        ui->spbTCPPort->setValue(intSetting(config, ConfigKeys::IP_PORT));
    loadAddress(config, ui->leIp, ConfigKeys::IP_ADDRESS_A);
    loadAddress(config, ui->leMask, ConfigKeys::IP_MASK_ADDRESS_A);
    loadAddress(config, ui->leGateway, ConfigKeys::IP_GATEWAY_A);
}

bool CncIpProperties::storeAddress(
    controller::config::Config *config, QLineEdit *field, int firstKey)
{
    // Checked before the first write, so the four keys change together or not at all. Marking
    // again here also covers a field whose text never changed and so never sent textChanged.
    if (!markIncomplete(field))
        return false;
    const QStringList parts = field->text().split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        config->set(firstKey + i, i < parts.size() ? parts.at(i).toInt(nullptr, 10) : 0);
    return true;
}

void CncIpProperties::store(controller::config::Config *config)
{
    const controller::CncInfo *info = controller() ? controller()->info.object() : nullptr;
    if (!info || !info->hasEthernet())
        return;
    config->set(ConfigKeys::IP_PROTOCOL, ui->cboProtocol->currentIndex());
    config->set(ConfigKeys::IP_PORT, ui->spbTCPPort->value());
    // Each address is judged on its own: a bad mask does not hold back the address or the gateway.
    // The names are gathered for a single warning.
    QStringList leftOut;
    if (!storeAddress(config, ui->leIp, ConfigKeys::IP_ADDRESS_A))
        leftOut << QStringLiteral("address");
    if (!storeAddress(config, ui->leMask, ConfigKeys::IP_MASK_ADDRESS_A))
        leftOut << QStringLiteral("mask");
    if (!storeAddress(config, ui->leGateway, ConfigKeys::IP_GATEWAY_A))
        leftOut << QStringLiteral("gateway");
    if (!leftOut.isEmpty())
        qWarning().noquote() << "[config] The controller keeps its network"
                             << leftOut.join(QStringLiteral(", "))
                             << "because the field holds no whole address";
}
