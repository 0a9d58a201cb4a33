/*
 * Binds a settings page to a controller: a new binding drops the old connection, subscribes to the
 * configuration's changes and runs the page's own load once on the whole configuration.
 */
#include "ui/cncproperties/cncproppage.h"

#include "controller/cncdataprovider.h"
#include "controller/config/config.h"

CncPropPage::CncPropPage(QWidget *parent)
    : QWidget(parent)
{ }

CncPropPage::~CncPropPage() = default;

void CncPropPage::setController(controller::CncDataProxyProvider *controller)
{
    m_controller = controller;
    // A second binding replaces the first: no page loads a difference twice.
    disconnect(m_changes);
    // Without a configuration the widgets keep what they show.
    controller::config::Config *config = controller ? controller->config.object() : nullptr;
    if (!config)
        return;
    m_changes = connect(config, &controller::config::Config::changed, this,
        [this](const controller::config::Config::SPtr &difference) { load(difference.data()); });
    load(config);
}

void CncPropPage::load(const controller::config::Config *) { }
