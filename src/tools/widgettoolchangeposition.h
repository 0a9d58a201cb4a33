#pragma once

#include "util/vector.h"

#include <QWidget>

#include <memory>

class AtcParamsProvider;
namespace controller {
class CncDataProxyProvider;
}
namespace Ui {
class WidgetToolChangePosition;
}

// One tool-change position for every holder of the tools dialog: X, Y and Z
// for a linear magazine, the rotary position for a carousel, each with a
// check box saying whether the machine position fills it.
class WidgetToolChangePosition : public QWidget
{
    Q_OBJECT

public:
    WidgetToolChangePosition(controller::CncDataProxyProvider *provider, AtcParamsProvider *params,
        QWidget *parent = nullptr);
    ~WidgetToolChangePosition() override;

    void setRanges();
    // All four components, all marked in the mask.
    void getValues(Vector4D *position, Vector4D *mask) const;
    // The checked linear boxes, and for a carousel the rotary box (from the
    // changer's rotary axis, A when none is named), take the machine position.
    void fillFromMachinePosition();
    // Every widget inside; the editor itself keeps its state.
    void setChildrenEnabled(bool enabled);

public Q_SLOTS:
    void updateAxisVisible();

private:
    std::unique_ptr<Ui::WidgetToolChangePosition> m_ui;
    controller::CncDataProxyProvider *m_provider;
    AtcParamsProvider *m_params;
};
