#pragma once

#include "controller/axisid.h"
#include "gui/dynamicorientation.h"
#include "services/mainproviderinheritable.h"
#include "settings/adapters/settingsadapter.h"
#include "util/vector.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class IJogController;
class JogCmdWidget;
class JogValueBox;
class QComboBox;
class QLayoutItem;
class QToolButton;

namespace Ui {
class JogWidget;
}

namespace settings_adapter {

// Whether the panel is folded, the step and feed lists of its boxes, the
// chosen steps and feeds and the move-on-hold step. Steps are stored with
// "~" for continuous jogging.
class JogWidget : public SettingsAdapter<Ui::JogWidget>
{
public:
    using SettingsAdapter::SettingsAdapter;

    QList<ui_binders::UIBinder *> getBinders(Ui::JogWidget *form, MainSettings *settings) override;
};

} // namespace settings_adapter

Q_DECLARE_INTERFACE(settings_adapter::JogWidget, "settings_adapter::JogWidget")

// The jog panel: a pad of arrow buttons (gantry or lathe, by the machine
// type) over the step and feed boxes of each axis. It sends nothing itself:
// it hands the chosen steps and feeds, and every press and release, to the
// jog controller. A step of 0 ("Continuously") jogs while the button is held.
class JogWidget : public QWidget,
                  public MainProviderInheritable,
                  public DynamicOrientationChild,
                  public settings_adapter::JogWidget
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::JogWidget)

public:
    explicit JogWidget(QWidget *parent = nullptr);
    ~JogWidget() override;

    // Every setting that shapes the panel, again.
    void applySettings();
    // Enabled controls and visibility after a machine, executor or jog change.
    void updateState();
    // The panel's "overrided" mark follows whether the hot keys are on; the
    // group box's mark and the title whether the keyboard jogs the machine
    // now (hot keys on, a valid status, nothing running).
    void updateKeyboardControlMark();
    bool isKeyboardControlActive() const;

    // The current pad; null before the services came, or for a machine type
    // that has none.
    JogCmdWidget *jogCmdWidget() const { return m_pad; }

protected:
    void showEvent(QShowEvent *event) override;
    void onInitDone() override;

private:
    struct AxisRow
    {
        int axis = 0;
        // Borrowed from the pad's and the grid's layouts.
        QList<QLayoutItem *> items;
        bool stepSeparate = false;
        bool feedSeparate = false;
    };

    void onGroupToggled(bool checked);
    void rebuildJogCmdWidget();
    void collectJogButtons();
    // The pad's items of an axis: its buttons, and for B and C on a gantry
    // the spacer before them.
    QList<QLayoutItem *> padItems(int axis) const;
    void buildAxisRows();
    void connectJogButtons();
    // The jogs of the buttons held end: the pad or the panel goes.
    void endHeldJogs();
    Vector3D buttonDirection(const QToolButton *button) const;
    bool isLinearButton(const QToolButton *button) const;
    // The step or feed boxes of X, Y, Z, A, B and C, in that order.
    std::array<JogValueBox *, 6> stepBoxes() const;
    std::array<JogValueBox *, 6> feedBoxes() const;
    // X to C from the boxes of X, Y, Z (the linear part) and A, B, C.
    Vector6D axisValues(const std::array<JogValueBox *, 6> &boxes, bool AxisRow::*separate) const;
    void sendSteps();
    void sendFeeds();
    void updateAxisRows();
    void updateDiagonalButtons();
    void updateTitle();
    void updateOnHoldControls();
    void updateVisibility();
    void initOnHoldStep();
    void connectHotKeys();
    bool isLatheOpposite() const;
    const AxisRow *axisRow(int axis) const;

    std::unique_ptr<Ui::JogWidget> m_ui;
    QPointer<IJogController> m_jogController;
    JogCmdWidget *m_pad = nullptr;
    int m_padMachineType = -1;
    bool m_padCutterOpposite = false;
    QList<AxisRow> m_axisRows;
    QList<QToolButton *> m_allButtons;
    QList<QToolButton *> m_jogButtons;
    QList<QToolButton *> m_heldButtons;
    bool m_initialised = false;
};

// Fills the calibration dialog's feed box with the jog controller's feeds for
// the axis (the rotary list for A) and selects the first.
void fillFeedRateCombo(
    QComboBox *box, const IJogController *controller, const controller::AxisId &axis);
