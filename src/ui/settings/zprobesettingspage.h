#pragma once

#include "settings/adapters/settingsadapter.h"

#include <QWidget>

namespace Ui {
class ZProbeSettingsPage;
}

namespace settings_adapter {

// The touch-plate probe's feeds and distances, its fixed position and the
// user macro that may replace the built-in sequence.
class ZProbeSettingsAdapter : public SettingsAdapter<Ui::ZProbeSettingsPage>
{
public:
    using SettingsAdapter::SettingsAdapter;

    // The macro's binder holds the table's cell item as it is now.
    QList<ui_binders::UIBinder *> getBinders(
        Ui::ZProbeSettingsPage *form, MainSettings *settings) override;
};

} // namespace settings_adapter

Q_DECLARE_INTERFACE(
    settings_adapter::ZProbeSettingsAdapter, "settings_adapter::ZProbeSettingsAdapter")

// The Z-probe page. It can write the user macro from the values it shows:
// the macro is the built-in sequence as a script, with those values in it.
// The text stays in the cell until the dialog stores the page.
class ZProbeSettingsPage : public QWidget, public settings_adapter::ZProbeSettingsAdapter
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::ZProbeSettingsAdapter)
public:
    explicit ZProbeSettingsPage(QWidget *parent = nullptr);
    ~ZProbeSettingsPage() override;

    // The probe script for the values on the page, saved or not.
    QString generateMacro() const;

private Q_SLOTS:
    void on_fixedProbePositionCheckBox_toggled(bool checked);
    void on_chb_userMacro_stateChanged(int arg1);
    void on_btn_generate_clicked();

private:
    void installScriptDelegate();
    void updateFixedPositionEnabled();
    void regenerateMacro();
    QString macroText() const;
    void setMacroText(const QString &text);

    Ui::ZProbeSettingsPage *ui;
};
