#pragma once

#include <QObject>

#include <array>
#include <functional>

namespace remote_control {

// What a device's display shows: the axis values X, Y, Z, A, B, C.
struct RCDisplayData
{
    std::array<float, 6> values {};
};

// Carries the request for fresh display data.
class RCDisplayEvents : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void updateDisplayData();
};

// The part of a device that has a display. The provider and
// onNewDisplayData always run in the thread of the events object (the GUI
// thread), whichever thread starts the display or asks for an update.
class RCDisplay
{
public:
    using DataProvider = std::function<RCDisplayData()>;

    RCDisplay();
    virtual ~RCDisplay();

    RCDisplay(const RCDisplay &) = delete;
    RCDisplay &operator=(const RCDisplay &) = delete;

    void setDataProvider(DataProvider provider);

    // Any thread: follows the update requests from then on and asks for data
    // once, so a freshly opened device shows current values at once.
    void startDisplay();
    void stopDisplay();
    void requestDisplayUpdate();

    RCDisplayEvents *events() { return &m_events; }

protected:
    virtual void onNewDisplayData(const RCDisplayData &data);

private:
    DataProvider m_provider;
    RCDisplayEvents m_events;
    QMetaObject::Connection m_connection;
};

} // namespace remote_control
