#pragma once

#include "services/mainproviderinheritable.h"
#include "settings/adapters/settingsadapter.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class HeightmapPanel;
}
class HeightMapDataWidget;
class ProbeProgram;

namespace settings_adapter {

// Whether the panel is expanded.
class HeightmapPanel : public SettingsAdapter<Ui::HeightmapPanel>
{
public:
    using SettingsAdapter::SettingsAdapter;

    QList<ui_binders::UIBinder *> getBinders(
        Ui::HeightmapPanel *form, MainSettings *settings) override;
};

} // namespace settings_adapter

Q_DECLARE_INTERFACE(settings_adapter::HeightmapPanel, "settings_adapter::HeightmapPanel")

// The operator's entry to the height map: creates, loads and saves the probe
// program's map, switches between the main program and the map's editor, and
// turns the correction of the main program by the map on and off. The use
// flag and the map that programs are corrected with live in the programs'
// orchestrator; the map being edited lives in the probe program.
class HeightmapPanel : public QWidget,
                       public MainProviderInheritable,
                       public settings_adapter::HeightmapPanel
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::HeightmapPanel)
public:
    explicit HeightmapPanel(QWidget *parent = nullptr);
    ~HeightmapPanel() override;

    // The main view's widget that loads the map files; borrowed.
    void setHeightMapDataWidget(HeightMapDataWidget *widget);
    void applySettings();
    void updateControls();
    // Corrects (true) or returns to its own text (false) the active program;
    // nothing while the probe program is active.
    void applyHeightMap(bool apply);

    // The map of the probe program, shared with the main view's file
    // handling; parent carries the dialogs. Each is true when the map was
    // written.
    static bool saveHeightMap(QWidget *parent, ProbeProgram *program);
    static bool saveHeightMapAs(QWidget *parent, ProbeProgram *program);
    // The unsaved-changes question; false when the operator cancelled, or
    // when the save he asked for did not happen.
    static bool askToSaveHeightMap(QWidget *parent, ProbeProgram *program);
    static void addRecentHeightMapFile(const QString &path);
    // The map that programs are corrected with.
    static void setProgramsHeightMapFile(const QString &path);

Q_SIGNALS:
    // The operator asked for a new map; the main view makes it.
    void createNewFile();

protected:
    void onInitDone() override;

private Q_SLOTS:
    void on_grpHeightMap_toggled(bool checked);
    void on_chkHeightMapUse_stateChanged(int state);
    void on_chkHeightMapUse_clicked(bool checked);
    void on_cmdHeightMapCreate_clicked();
    void on_cmdHeightMapLoad_clicked();
    void on_cmdHeightMapEdit_clicked();
    void on_cmdHeightMapSave_clicked();

private:
    bool isEditorActive() const;
    void toggleProbeMode();
    void editHeightMap();
    void onApplyRequested();
    void showSavedState();
    void showFileName();

    std::unique_ptr<Ui::HeightmapPanel> m_ui;
    QPointer<HeightMapDataWidget> m_dataWidget;
};
