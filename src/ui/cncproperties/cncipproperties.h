#pragma once

#include "ui/cncproperties/cncproppage.h"

#include <memory>

class QLineEdit;

namespace Ui {
class CncIpProperties;
}

// The controller's own Ethernet interface: fixed address or DHCP, address,
// mask, gateway and TCP port. Written only to a controller that has one.
class CncIpProperties : public CncPropPage
{
    Q_OBJECT

public:
    explicit CncIpProperties(QWidget *parent = nullptr);
    ~CncIpProperties() override;

    void store(controller::config::Config *config) override;
    void load(const controller::config::Config *config) override;

    // The dotted text of the four keys from firstKey on; an absent key reads
    // as 500, the mark of an octet the configuration does not hold.
    static QString addressFromConfig(const controller::config::Config *config, int firstKey);
    // Each octet from the configuration's text unless it is the mark, else
    // the field's octet as typed unless that is the mark or missing, else 0.
    static QString mergeAddress(const QString &fieldText, const QString &configText);

private Q_SLOTS:
    void on_cboProtocol_currentIndexChanged(int index);

private:
    void updateStaticIpWidget();
    void loadAddress(const controller::config::Config *config, QLineEdit *field, int firstKey);
    // False, with the field marked, when its text is no whole address yet.
    bool storeAddress(controller::config::Config *config, QLineEdit *field, int firstKey);

    std::unique_ptr<Ui::CncIpProperties> ui;
};
