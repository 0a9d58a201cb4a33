/*
 * Asks for program files with the last folder and filter preset, and stores both again once files
 * were chosen; a cancelled dialog leaves the settings untouched.
 */
#include "gui/filedialog.h"

#include "settings/mainsettings.h"

#include <QFileInfo>

FileDialog::FileDialog()
    : QFileDialog(nullptr, QString(), QString(), QString())
{ }

QStringList FileDialog::getOpenProgramFiles(QWidget *parent, MainSettings *settings, bool withDxf)
{
    QStringList filters { tr("G-Code files (*.gcode *.nc *.ncc *.cnc *.ngc *.tap *.txt)") };
    if (withDxf)
        filters << tr("DXF files (*.dxf)");
    filters << tr("All files (*.*)");
    // Goes in as the preselected filter and comes back as the one the operator used, which is then
    // stored.
    QString selectedFilter = settings->taskLastExtension.value();
    const QStringList files = QFileDialog::getOpenFileNames(parent, tr("Open"),
        settings->lastFolder.value(), filters.join(QStringLiteral(";;")), &selectedFilter);
    if (files.isEmpty())
        return files;
    // The attributes signal only a real change.
    settings->lastFolder.setValue(QFileInfo(files.first()).absolutePath());
    settings->taskLastExtension.setValue(selectedFilter);
    return files;
}
