/*
 * Ties the checked state of the work-coordinates radio button to the coordinatesWork setting,
 * through one binder made anew on each call.
 */
#include "ui/panels/statepaneladapter.h"

#include "settings/mainsettings.h"
#include "ui_statepanel.h"

namespace settings_adapter {

QList<ui_binders::UIBinder *> StatePanel::getBinders(Ui::StatePanel *ui, MainSettings *settings)
{
    return { new ui_binders::Checked<QRadioButton *>(
        ui->radCoordinatesWork, new ui_binders::StorageFilter<bool>(&settings->coordinatesWork)) };
}

} // namespace settings_adapter
