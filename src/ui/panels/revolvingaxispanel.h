#pragma once

#include "services/mainproviderinheritable.h"
#include "settings/adapters/settingsadapter.h"
#include "util/vector.h"

#include <QStringList>
#include <QWidget>

#include <memory>

namespace Ui {
class RevolvingAxisPanel;
}
namespace controller::config {
class Config;
}

namespace settings_adapter {

// The axis, the three figures, the switch and whether the panel is expanded.
class RevolvingAxisPanel : public SettingsAdapter<Ui::RevolvingAxisPanel>
{
public:
    using SettingsAdapter::SettingsAdapter;

    QList<ui_binders::UIBinder *> getBinders(
        Ui::RevolvingAxisPanel *form, MainSettings *settings) override;
};

} // namespace settings_adapter

Q_DECLARE_INTERFACE(settings_adapter::RevolvingAxisPanel, "settings_adapter::RevolvingAxisPanel")

// Drives a rotary chuck in place of X or Y: switched on, the axis's steps per
// unit ($100 or $101) become those of the workpiece surface, derived from
// its diameter, the reduction gear and the microsteps per turn; switched
// off, the machine's own values are written back. The own values are
// remembered from the configuration read while off, from the read that
// switching on starts and from the properties dialog's changes.
class RevolvingAxisPanel : public QWidget,
                           public MainProviderInheritable,
                           public settings_adapter::RevolvingAxisPanel
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::RevolvingAxisPanel)
public:
    explicit RevolvingAxisPanel(QWidget *parent = nullptr);
    ~RevolvingAxisPanel() override;

    // The cached $100..$105 with X and Y the remembered own values.
    Vector6D baseTravelResolutions() const;
    // Takes the own steps per unit out of a set of changes about to be
    // written; the revolving axis's key is held back while switched on.
    void beforeConfigApply(controller::config::Config *diff);
    void applySettings();
    void updateState();

    void updateRevolvingAxisValues1();
    void updateRevolvingAxisValues2();
    void updateRevolvingAxisValues3();
    void updateRevolvingAxisValues4();
    void updateRevolvingAxisValues5();
    void updateRevolvingAxisValues(QWidget *sender);
    // Sends the queued settings unless no controller is identified or its
    // configuration is being read.
    void uploadPendingValues();
    void readTravelResolutions();

protected:
    void onInitDone() override;

private Q_SLOTS:
    void on_grpRevolvingAxis_toggled(bool checked);

private:
    // Caches the read; the own values are taken from it when remember is set.
    void takeTravelResolutions(const Vector6D &resolutions, bool remember);
    bool isActive() const;

    std::unique_ptr<Ui::RevolvingAxisPanel> m_ui;
    Vector6D m_travelResolutions;
    QStringList m_pending;
};
