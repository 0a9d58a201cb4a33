#pragma once

#include <QPair>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class IOSignalList;
class QComboBox;

namespace controller {
class CncDataProxyProvider;
}

namespace controller::config {
class Config;
}

namespace Ui {
class CncPwmProperties;
}

// The spindle page: spin-up delay, spindle off on hold, and the sensor of
// spindle synchronisation (a Hall sensor on a plain input, or an encoder).
// What it offers follows the connected board.
class CncPwmProperties : public QWidget
{
    Q_OBJECT

public:
    explicit CncPwmProperties(QWidget *parent = nullptr);
    ~CncPwmProperties() override;

    // Keeps the controller (not owned), follows its configuration and its
    // information, and loads the whole configuration once.
    void setController(controller::CncDataProxyProvider *controller);
    void load(const controller::config::Config *config);
    // Keeps the bits of $63 that are not this page's, so the key must be
    // there: throws "key does not exist" when it is not, the others written.
    void store(controller::config::Config *config);

Q_SIGNALS:
    // Encoder number n, counted from 1, is to be configured.
    void gotoEncoder(int n);

private Q_SLOTS:
    void on_chb_spindleSync_stateChanged(int state);
    void on_cb_sensorType_currentIndexChanged(int index);
    void on_cb_encoder_currentIndexChanged(int index);
    void on_btn_configureEncoder_clicked();

private:
    using Items = QList<QPair<QString, QVariant>>;
    void refreshFromControllerInfo();
    void fillSensorTypes();
    void fillEncoders();
    void fillSensorInputs();
    // Refills the combo, keeping its choice when still offered, else the
    // controller's stored value of the key.
    void refill(QComboBox *combo, const Items &items, int key);
    void rebuildInputSignals();
    static void selectByData(QComboBox *combo, int value);
    int deviceType() const;

    std::unique_ptr<Ui::CncPwmProperties> ui;
    controller::CncDataProxyProvider *m_controller = nullptr;
    QPointer<IOSignalList> m_inputs;
};
