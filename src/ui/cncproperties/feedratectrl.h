#pragma once

#include "ui/cncproperties/propertybasepage.h"

#include <QWidget>

#include <memory>

namespace controller {
class CncDataProxyProvider;
class CncInfo;
} // namespace controller

namespace controller::config {
class Config;
}

namespace Ui {
class FeedRateCtrl;
}

// The controller's own feed-rate control from a feedback voltage on an
// analogue input. Its port must not be one the plasma page uses.
class FeedRateCtrl : public QWidget, public PropertyBasePage
{
    Q_OBJECT

public:
    explicit FeedRateCtrl(QWidget *parent = nullptr);
    ~FeedRateCtrl() override;

    // Follows the provider's configuration and board information, fills the
    // ports and loads the whole configuration.
    void setController(controller::CncDataProxyProvider *controller);
    void load(const controller::config::Config *config);
    // False, with nothing written, when a peer uses the port. Off writes the
    // mode alone; a mode the page does not offer writes nothing.
    bool store(controller::config::Config *config);
    // "Feedback voltage port" while the control is on and the port asked
    // holds this page's port text.
    QString portUser(const QString &port) const override;
    bool checkPorts();
    void fillPorts(const controller::CncInfo *info);

private Q_SLOTS:
    void on_cb_controlMode_currentIndexChanged(int index);

private:
    std::unique_ptr<Ui::FeedRateCtrl> ui;
};
