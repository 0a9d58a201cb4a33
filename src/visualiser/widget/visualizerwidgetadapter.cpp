/*
 * Ties the checked state of the perspective button to the stored perspective setting through one
 * binder, made anew on each call.
 */
#include "visualizerwidgetadapter.h"

#include "settings/mainsettings.h"
#include "ui_visualizerwidget.h"

namespace settings_adapter {

QList<ui_binders::UIBinder *> VisualizerWidget::getBinders(
    Ui::VisualizerWidget *ui, MainSettings *settings)
{
    return { new ui_binders::Checked<QToolButton *>(
        ui->cmdPerspective, new ui_binders::StorageFilter<bool>(&settings->perspective)) };
}

} // namespace settings_adapter
