#include "rcdisplay.h"

#include "util/postable.h"

namespace remote_control {

RCDisplay::RCDisplay() = default;

RCDisplay::~RCDisplay() = default;

void RCDisplay::setDataProvider(DataProvider provider) { m_provider = std::move(provider); }

void RCDisplay::startDisplay()
{
    // Connected in the events object's thread, so that the provider and
    // onNewDisplayData run there whichever thread starts or asks; starts and
    // stops keep their order.
    postToThread(&m_events, [this] {
        QObject::disconnect(m_connection);
        m_connection
            = QObject::connect(&m_events, &RCDisplayEvents::updateDisplayData, &m_events, [this] {
                  if (m_provider)
                      onNewDisplayData(m_provider());
              });
        Q_EMIT m_events.updateDisplayData();
    });
}

void RCDisplay::stopDisplay()
{
    postToThread(&m_events, [this] {
        QObject::disconnect(m_connection);
        m_connection = {};
    });
}

void RCDisplay::requestDisplayUpdate() { Q_EMIT m_events.updateDisplayData(); }

void RCDisplay::onNewDisplayData(const RCDisplayData &) { }

} // namespace remote_control
