#pragma once

#include "ui/cncproperties/propertybasepage.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>

class IOSignalList;
class QComboBox;

namespace controller {
class CncDataProxyProvider;
class CncInfo;
} // namespace controller

namespace controller::config {
class Config;
}

namespace Ui {
class PlasmaSettings;
}

// The plasma cutter: arc start, torch-height control by arc voltage or by
// up/down inputs, its limits, and the ports it uses. Its arc voltage port
// must not be the feed-rate page's.
class PlasmaSettings : public QWidget, public PropertyBasePage
{
    Q_OBJECT

public:
    explicit PlasmaSettings(QWidget *parent = nullptr);
    ~PlasmaSettings() override;

    // Follows the provider's configuration and board information, builds the
    // signal lists and loads the whole configuration.
    void setController(controller::CncDataProxyProvider *controller);
    void load(const controller::config::Config *config);
    // False, with nothing written, when a port check refuses. Off writes the
    // mode alone; otherwise the rows the mode shows, whichever page the
    // dialog shows; a mode the page does not offer writes nothing.
    bool store(controller::config::Config *config);
    // "Arc voltage port" in the voltage mode when the port is the one shown.
    QString portUser(const QString &port) const override;

    void resetPortSelectors();
    void rebuildSignalLists(const controller::CncInfo *info);
    void fillInputPorts();
    void fillOutputPorts();
    void fillArcVoltagePorts(int stored);
    // The entry whose data is the number; none when no entry has it.
    static void selectPort(QComboBox *selector, int number);
    bool validatePorts();
    bool checkAssigned();
    bool checkDistinct();
    bool checkPorts();

private Q_SLOTS:
    void on_cb_plasmaMode_currentIndexChanged(int index);

private:
    QList<QComboBox *> inUseInputs() const;
    void resetSelector(QComboBox *selector);
    // The controller's stored port for the key, or "-" with one warning
    // when its configuration lacks the key.
    void selectStored(QComboBox *selector, int key);
    void applyHeightRange(const controller::config::Config *config);
    bool refuse(const QString &title, const QString &text);
    const controller::CncInfo *info() const;
    const controller::config::Config *currentConfig() const;

    std::unique_ptr<Ui::PlasmaSettings> ui;
    controller::CncDataProxyProvider *m_provider = nullptr;
    QPointer<IOSignalList> m_inputs;
    QPointer<IOSignalList> m_outputs;
    QSet<int> m_missingReported;
};
