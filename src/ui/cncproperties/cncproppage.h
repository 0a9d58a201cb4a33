#pragma once

#include <QMetaObject>
#include <QWidget>

namespace controller {
class CncDataProxyProvider;
}

namespace controller::config {
class Config;
}

// A page of the controller properties dialog that owns a group of the
// controller's numbered settings. It works unbound, with its form defaults;
// once given a controller it loads the whole configuration and then every
// difference the configuration announces. The dialog finds its pages by
// qobject_cast, hence Q_OBJECT.
class CncPropPage : public QWidget
{
    Q_OBJECT

public:
    explicit CncPropPage(QWidget *parent = nullptr);
    ~CncPropPage() override;

    // Keeps the controller (not owned), follows its configuration's changes
    // with the page as context, and loads the whole configuration once.
    void setController(controller::CncDataProxyProvider *controller);
    controller::CncDataProxyProvider *controller() const { return m_controller; }

    // Writes the page's keys into the configuration, changed or not.
    virtual void store(controller::config::Config *config) = 0;
    // Sets the widgets from the keys the configuration holds; a key it lacks
    // leaves its widget as it is. The configuration may be a difference, valid
    // only during the call.
    virtual void load(const controller::config::Config *config);

private:
    controller::CncDataProxyProvider *m_controller = nullptr;
    QMetaObject::Connection m_changes;
};
