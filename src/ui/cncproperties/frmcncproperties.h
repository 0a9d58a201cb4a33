#pragma once

#include <QDialog>

#include <memory>

class AxesWidgetSet;

namespace controller::config {
class Config;
}

namespace Ui {
class frmCncProperties;
}

// The controller's properties. While one is open, boxes about the controller
// open above it instead of above the main window.
class frmCncProperties : public QDialog
{
    Q_OBJECT
public:
    explicit frmCncProperties(QWidget *parent = nullptr);
    ~frmCncProperties() override;

    // The open dialog, or null when none is open.
    static frmCncProperties *instance();

Q_SIGNALS:
    // The settings about to be written; a key a receiver removes is not
    // written.
    void beforeApply(controller::config::Config *difference);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<Ui::frmCncProperties> ui;
    // After the form: the editors live in its layouts.
    std::unique_ptr<AxesWidgetSet> m_axesWidgets;
};
