#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include <memory>

class InputSignalList;
class IOSignal;
class OutputSignalList;
class QGridLayout;
class RTCommandList;

namespace controller {
class CncInfo;
class IOState;
namespace config {
class Config;
}
} // namespace controller

namespace Ui {
class PinStatus;
}

// One row per pin of a device: a lamp per input, a switch per output and a
// voltage per analog input. A switch click sends the output's real-time
// byte and leaves the switch where it is; the next output report moves it.
class PinStatus : public QWidget
{
    Q_OBJECT

public:
    explicit PinStatus(QWidget *parent = nullptr);
    ~PinStatus() override;

    // The previous list is deleted later; the widget does not own the new one.
    void setInputSignals(InputSignalList *signalList);
    void setOutputSignals(OutputSignalList *signalList);
    InputSignalList *inputSignals() const { return m_inputSignals; }
    OutputSignalList *outputSignals() const { return m_outputSignals; }
    // Borrowed.
    void setCommandList(RTCommandList *commandList) { m_commandList = commandList; }
    void setColors(const QColor &inputColor, const QColor &outputColor);
    // What a click on an output that is not inverted asks for.
    void setDefaultOn(bool on) { m_defaultOn = on; }
    bool defaultOn() const { return m_defaultOn; }

    // Keeps the signals the device has; a directly connected extension board
    // switches nothing from here.
    void updateDeviceInfo(const controller::CncInfo *info);
    // Also applies to switches made by later rebuilds.
    void setSwitchesDisabled(bool disabled);
    // Takes the signals' bits from the whole configuration and rebuilds both
    // grids; the pins' states are for the caller to apply again.
    void updateConfig(const controller::config::Config *config);
    void rebuildInputRows();
    void rebuildOutputRows();
    void addAdcRows(int count);

    void updateInputs(const controller::IOState *state);
    void updateOutputs(const controller::IOState *state);
    void updateAdcValues(const QList<double> &values);

private:
    void onSwitchClicked(int pin);
    void addSignalRows(const QList<IOSignal *> &signalList, QGridLayout *grid, bool outputs);
    QWidget *createPortLabel(const IOSignal *signal) const;
    QWidget *createInputIndicator(int pin);
    QWidget *createOutputSwitch(int pin);

    std::unique_ptr<Ui::PinStatus> ui;
    InputSignalList *m_inputSignals = nullptr;
    OutputSignalList *m_outputSignals = nullptr;
    QColor m_inputColor;
    QColor m_outputColor;
    RTCommandList *m_commandList = nullptr;
    bool m_defaultOn = false;
    bool m_switchesDisabled = false;
};
