#pragma once

#include "services/mainproviderinheritable.h"
#include "settings/adapters/settingsadapter.h"

#include <QWidget>

#include <memory>

class HeightMapData;
class HeightMapDrawSettings;
class HeightMapProbeProgram;
class HeightMapTableModel;
class LastPostable;
class ProbeSettings;
class QItemSelection;
class QMenu;
class QPoint;

namespace Ui {
class HeightMapDataWidget;
}

namespace settings_adapter {

// The probe and draw settings of the form, remembered between runs.
class HeightMapDataWidget : public SettingsAdapter<Ui::HeightMapDataWidget>
{
public:
    using SettingsAdapter::SettingsAdapter;

    QList<ui_binders::UIBinder *> getBinders(
        Ui::HeightMapDataWidget *form, MainSettings *settings) override;
};

} // namespace settings_adapter

Q_DECLARE_INTERFACE(settings_adapter::HeightMapDataWidget, "settings_adapter::HeightMapDataWidget")

// The editor of the probe program's height map, shown in place of the program
// table in probe mode: its probe grid and how it is drawn on one tab, its
// measured points on the other.
//
// The probe settings decide the grid, so an edit that would change them
// while the grid holds measurements asks first; refusing puts the map's
// settings back into the fields. The draw settings apply at once. Nothing
// reaches the probe program while it runs.
class HeightMapDataWidget : public QWidget,
                            public MainProviderInheritable,
                            public settings_adapter::HeightMapDataWidget
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::HeightMapDataWidget)
public:
    explicit HeightMapDataWidget(QWidget *parent = nullptr);
    ~HeightMapDataWidget() override;

    // Reads the file into the height map and shows its settings. False, after
    // telling the operator why, when the file could not be read.
    bool loadFile(const QString &fileName);
    // Hands the fields' probe settings to the height map without asking, on
    // a later turn; while the probe program runs, only after its run.
    void applyProbeSettings();
    // Settings only while no program runs; shown only in probe mode.
    void updateState();

protected:
    void onInitDone() override;

private Q_SLOTS:
    void on_cmdHeightMapBorderAuto_clicked();

private:
    HeightMapProbeProgram *probeProgram() const;
    HeightMapData *heightMap() const;
    void probeSettingsFromUi(ProbeSettings &settings) const;
    void drawSettingsFromUi(HeightMapDrawSettings &settings) const;
    void onProbeSettingsEdited();
    void askToResetProbeData();
    void applyProbeSettingsNow();
    void applyDrawSettings();
    void updateFromHeightMap();
    void setSelectedPointsSkipped(bool skip);
    void onSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void showTableMenu(const QPoint &position);
    void updateHeaderResizeMode();

    std::unique_ptr<Ui::HeightMapDataWidget> m_ui;
    HeightMapTableModel *m_model;
    QMenu *m_tableMenu = nullptr;
    LastPostable *m_probeSettingsApply;
    LastPostable *m_headerResize;
    // An apply asked for while the probe program ran; it runs after the run.
    bool m_probeSettingsApplyPending = false;
};
