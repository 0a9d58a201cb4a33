#pragma once

#include <QDialog>

#include <memory>

class QCheckBox;
class QDoubleSpinBox;

namespace controller {
class CncDataProxyProvider;
}

namespace Ui {
class frmMoveTo;
}

// The operator types a target for one or more axes, in work or machine
// coordinates, and the opener sends the rapid move the dialog composes. GO
// is enabled only while the machine is Idle and an axis is chosen; the boxes
// are limited to the machine's travel.
class frmMoveTo : public QDialog
{
    Q_OBJECT
public:
    // provider is borrowed and must outlive the dialog.
    frmMoveTo(controller::CncDataProxyProvider *provider, QWidget *parent = nullptr);
    ~frmMoveTo() override;

    // The G-code line of the current choices, such as "G21G90G0X10Z-5.5".
    QString command() const;
    void updateGoButton();

protected:
    void showEvent(QShowEvent *event) override;

private Q_SLOTS:
    void on_checkBoxEnabledX_toggled(bool checked);
    void on_checkBoxEnabledY_toggled(bool checked);
    void on_checkBoxEnabledZ_toggled(bool checked);
    void on_checkBoxEnabledA_toggled(bool checked);

private:
    void reset();
    void toggleAxis(QDoubleSpinBox *value, bool checked);
    bool hasExtraAxes() const;

    std::unique_ptr<Ui::frmMoveTo> m_ui;
    controller::CncDataProxyProvider *m_provider;
};
