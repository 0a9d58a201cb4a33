#pragma once

#include "settings/adapters/settingsadapter.h"

#include <QWidget>

namespace Ui {
class LogSettingsWidget;
}

namespace settings_adapter {

// The journal's switch, lowest level and file size limit.
class LogSettingsWidget : public SettingsAdapter<Ui::LogSettingsWidget>
{
public:
    using SettingsAdapter::SettingsAdapter;

    QList<ui_binders::UIBinder *> getBinders(
        Ui::LogSettingsWidget *form, MainSettings *settings) override;
};

} // namespace settings_adapter

Q_DECLARE_INTERFACE(settings_adapter::LogSettingsWidget, "settings_adapter::LogSettingsWidget")

// The page of the journal's settings; the severity's item index is the
// logger's rank of the level.
class LogSettingsWidget : public QWidget, public settings_adapter::LogSettingsWidget
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::LogSettingsWidget)
public:
    explicit LogSettingsWidget(QWidget *parent = nullptr);
    ~LogSettingsWidget() override;

private:
    Ui::LogSettingsWidget *ui;
};
