#pragma once

#include "util/postable.h"

#include <QWidget>

#include <memory>

namespace Ui {
class MenuCornerWidget;
}
namespace controller {
class CncInfo;
class Controller;
} // namespace controller

// The corner of the main window's menu bar: the controller's model, serial
// number and uptime, blank while the controller is not identified.
class MenuCornerWidget : public QWidget, public Postable
{
    Q_OBJECT
public:
    MenuCornerWidget(controller::Controller *controller, QWidget *parent = nullptr);
    ~MenuCornerWidget() override;

    void updateDeviceInfo(const controller::CncInfo *info);
    // Seconds since the controller started.
    void setUptime(unsigned long seconds);

private:
    std::unique_ptr<Ui::MenuCornerWidget> m_ui;
    QSize m_cachedSizeHint { -1, -1 };
    bool m_hasInformation = false;
    quint64 m_uptime = 0;
};
