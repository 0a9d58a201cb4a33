#pragma once

#include <QWidget>

#include <memory>

class ToolChangeParams;
namespace Ui {
class ToolChangeCommonWidget;
}

// What every kind of tool change shares: the tool probe's position and
// rates, the safe Z, the XY and Z rates and the spindle stop timeout; for a
// manual change also where the operator changes the tool and whether the
// tool length comes from the tool database. The rates are bounded by the
// controller's maximum rates, the safe Z by its Z travel.
class ToolChangeCommonWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ToolChangeCommonWidget(QWidget *parent = nullptr);
    ~ToolChangeCommonWidget() override;

    void load(const ToolChangeParams &params);
    // The fifteen fields of this widget; the others stay as they are.
    void save(ToolChangeParams &params) const;
    // The manual change position and the length compensation check box.
    void setManualVisible(bool visible);

private:
    void applyLimits();

    std::unique_ptr<Ui::ToolChangeCommonWidget> m_ui;
};
