#pragma once

#include <QWidget>

#include <memory>

namespace controller {
class Axis;
}

namespace controller::config {
class Config;
}

namespace Ui {
class EncoderSettings;
}

// The fifteen settings of one encoder, bound to the application's
// configuration from construction on. An index outside 0..5 has no keys:
// such a tab neither loads nor stores.
class EncoderSettings : public QWidget
{
    Q_OBJECT

public:
    EncoderSettings(int encoderIndex, QWidget *parent = nullptr);
    ~EncoderSettings() override;

    int encoderIndex() const { return m_encoderIndex; }
    void load(const controller::config::Config *config);
    // True in every case.
    bool store(controller::config::Config *config);

private Q_SLOTS:
    void on_cb_function_currentIndexChanged(int index);
    void on_cb_axis_currentIndexChanged(int index);
    void on_cb_controlMode_currentIndexChanged(int index);
    void on_dsb_jogStep_valueChanged(double value);

private:
    bool hasKeys() const { return m_encoderIndex >= 0 && m_encoderIndex < 6; }
    // Null when the list shows no axis or the application has none of that
    // name.
    const controller::Axis *assignedAxis() const;
    bool axisIsRotary() const;
    void updateUnits();
    void updateJogRows();
    void updatePprRow();
    void updateResolutionRow();
    void updateControlModeRows();

    std::unique_ptr<Ui::EncoderSettings> ui;
    const int m_encoderIndex;
};
