#pragma once

#include <QList>
#include <QWidget>

#include <memory>

class AnalogInputsModel;
class QAbstractItemDelegate;
class BaseIOSignalsModel;

namespace controller {
class CncDataProxyProvider;
class CncInfo;
} // namespace controller

namespace controller::config {
class Config;
}

namespace Ui {
class cncioproperties;
}

// The device's digital inputs and outputs (function and contact of each pin)
// and the voltage range of its analogue inputs. The dialog calls the page
// protocol directly.
class CncIOProperties : public QWidget
{
    Q_OBJECT

public:
    explicit CncIOProperties(QWidget *parent = nullptr);
    ~CncIOProperties() override;

    // Builds the tables for the connected device and follows its
    // configuration and information. A second call replaces the first.
    void setController(controller::CncDataProxyProvider *controller);
    // The words the configuration holds replace the tables' own, edits
    // included; $380 reloads the analogue ranges.
    void load(const controller::config::Config *config);
    // The digital tables, then the analogue ranges; throws like
    // AnalogInputsModel::store when the target lacks $380 while the device has
    // analogue inputs.
    void store(controller::config::Config *config);

    const QList<BaseIOSignalsModel *> &models() const { return m_models; }
    AnalogInputsModel *analogModel() const { return m_analogModel; }

private:
    void updateDevice(const controller::CncInfo *info);
    void setUpAnalogInputs(const controller::CncInfo *info);

    std::unique_ptr<Ui::cncioproperties> ui;
    controller::CncDataProxyProvider *m_controller = nullptr;
    QList<BaseIOSignalsModel *> m_models;
    AnalogInputsModel *m_analogModel = nullptr;
    // The context of one binding's connections.
    QObject *m_binding = nullptr;
    QAbstractItemDelegate *m_inputCells = nullptr;
    QAbstractItemDelegate *m_outputCells = nullptr;
    QAbstractItemDelegate *m_rangeCells = nullptr;
};
