#pragma once

#include <QWidget>

#include <memory>

class ToolChangeParams;
class frmAtc;
class QComboBox;
class QLabel;
namespace Ui {
class ToolChangeAutoWidget;
}

// The automatic tool changer's part of a tool-change record: the magazine,
// the spindle's entry offsets and the outputs and inputs that clamp, blow,
// brush and open the magazine. The choices are what the controller
// connected at construction offers; a stored value it does not offer stays
// offered, so that applying writes back what was stored.
class ToolChangeAutoWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ToolChangeAutoWidget(QWidget *parent = nullptr);
    ~ToolChangeAutoWidget() override;

    // The tools dialog whose holders page "Set tool basket" opens.
    void setAtcDialog(frmAtc *dialog);
    void loadParams(const ToolChangeParams &params);
    // The 31 fields of this widget, visible or not.
    void storeParams(ToolChangeParams &params) const;
    // True, after a warning box, when two inputs in use are the same.
    bool hasInputConflicts() const;
    // True, after a warning box, when two outputs in use are the same.
    bool hasOutputConflicts() const;

private:
    struct Use
    {
        QComboBox *combo;
        QLabel *label;
    };

    void fillRotaryAxes();
    void fillSignals();
    void updateVisibility();
    void updateOrientationRow();
    void onBasketTypeChanged(int index);
    bool hasConflicts(const QList<Use> &uses, bool skipNegative, const QString &message) const;

    std::unique_ptr<Ui::ToolChangeAutoWidget> m_ui;
    frmAtc *m_atcDialog = nullptr;
};
