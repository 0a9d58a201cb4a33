/*
 * Ties the panel's buttons and its use box to the probe program's height map, to the
 * orchestrator's use flag and file name, and to the modifier that corrects the main program.
 * Changes of the map come back as signals that redraw the file name and the Save button. The use
 * box works through two signals: stateChanged, sent for changes made in code too, marks the group
 * and stores the flag, while clicked, sent only for the operator, applies the correction.
 * onInitDone has to run before the flag, the map and the apply requests are connected.
 */
#include "heightmappanel.h"

#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/probeprogram.h"
#include "gcode/programs/programsorchestrator.h"
#include "gui/groupbox.h"
#include "gui/guihelpers.h"
#include "gui/nonmodaldialogs.h"
#include "heightmapdatawidget.h"
#include "machine/heightmapdata.h"
#include "machine/heightmapprobeprogram.h"
#include "machine/imainexecutor.h"
#include "settings/mainsettings.h"
#include "tasks/programheightmapmodifier.h"
#include "ui_heightmappanel.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace settings_adapter {

QList<ui_binders::UIBinder *> HeightmapPanel::getBinders(
    Ui::HeightmapPanel *form, MainSettings *settings)
{
    return { new ui_binders::Checked<GroupBox *>(
        form->grpHeightMap, new ui_binders::StorageFilter<bool>(&settings->heightmapPanel)) };
}

} // namespace settings_adapter

namespace {

constexpr double millimetresPerInch = 25.4;

// Gives null both for a null program and for one that is not a HeightMapProbeProgram, so callers
// need a single check. The map is a part of the program, so the pointer must not be kept beyond
// it.
HeightMapData *heightMapOf(ProbeProgram *program)
{
    auto *probe = qobject_cast<HeightMapProbeProgram *>(program);
    return probe ? &probe->heightMapData() : nullptr;
}

QString heightMapFilter() { return HeightmapPanel::tr("Heightmap files (*.map)"); }

QString boxTitle(QWidget *parent) { return parent ? parent->window()->windowTitle() : QString(); }

void warnNotSaved(QWidget *parent, const QString &fileName)
{
    showWarningMessage(parent, boxTitle(parent),
        HeightmapPanel::tr("The file %1 could not be written. The height map is not saved.")
            .arg(QDir::toNativeSeparators(fileName)));
}

} // namespace

// The adapter base is built before m_ui, so it gets a function that reads the form later instead
// of the form pointer itself.
HeightmapPanel::HeightmapPanel(QWidget *parent)
    : QWidget(parent)
    , settings_adapter::HeightmapPanel([this] { return m_ui.get(); })
    , m_ui(std::make_unique<Ui::HeightmapPanel>())
{
    m_ui->setupUi(this);
    // Shown by its settings, once they are applied.
    hide();
}

// Defaulted here because unique_ptr needs the complete Ui::HeightmapPanel to delete it, and the
// header only declares that class.
HeightmapPanel::~HeightmapPanel() = default;

void HeightmapPanel::setHeightMapDataWidget(HeightMapDataWidget *widget) { m_dataWidget = widget; }

void HeightmapPanel::onInitDone()
{
    ActiveProgramHolder *holder = activeProgramHolder();
    ProbeProgram *probe = holder ? holder->probeProgram() : nullptr;
    if (probe) {
        // Read at each conversion: the operator may switch units any time.
        probe->setUnitConverter([](double value) {
            // With a non-zero units setting the value is scaled, so 2 becomes 50.8; with zero, or
            // without settings, it passes unchanged.
            const MainSettings *settings = mainSettings();
            return settings && settings->units.value() != 0 ? value * millimetresPerInch : value;
        });
    }

    if (ProgramsOrchestrator *orchestrator = ProgramsOrchestrator::instance()) {
        // The box takes over the stored flag before the connection below exists, so this first
        // change is not written back to the orchestrator.
        if (orchestrator->useHeightMap())
            m_ui->chkHeightMapUse->setChecked(true);
        // After the panel's own slot, which marks the group.
        connect(m_ui->chkHeightMapUse, &QCheckBox::stateChanged, orchestrator,
            [orchestrator](int state) { orchestrator->setUseHeightMap(state == Qt::Checked); });
        connect(orchestrator, &ProgramsOrchestrator::requestApplyHeightMap, this,
            &HeightmapPanel::onApplyRequested);
    }

    if (HeightMapData *map = heightMapOf(probe)) {
        connect(map, &HeightMapData::contentSavedChanged, this, &HeightmapPanel::showSavedState);
        connect(map, &HeightMapData::fileNameChanged, this, &HeightmapPanel::showFileName);
    }
    // The signals connected above report later changes only, so the present state is drawn once by
    // hand. Both methods cope with a missing map.
    showSavedState();
    showFileName();
}

void HeightmapPanel::applySettings()
{
    if (const MainSettings *settings = mainSettings())
        setVisible(settings->panelHeightmapVisible.value());
}

void HeightmapPanel::updateControls()
{
    const IMainExecutor *executor = mainExecutor();
    // Neither the map nor the correction changes under a running job.
    m_ui->widgetHeightMap->setEnabled(!(executor && executor->isExecutingProgram()));
    // The use box needs the main program in front and a map with a name; while the editor is open,
    // the same button that opened it closes it.
    const bool editor = isEditorActive();
    m_ui->cmdHeightMapEdit->setText(editor ? tr("Close") : tr("Edit"));
    m_ui->chkHeightMapUse->setEnabled(!editor && !m_ui->txtHeightMap->text().isEmpty());
}

void HeightmapPanel::applyHeightMap(bool apply)
{
    ProgramHeightMapModifier *modifier
        = ProgramHeightMapModifier::instance(window(), activeProgramHolder());
    if (!modifier)
        return;
    // The delegate captures nothing and looks the orchestrator up at each call, so it follows the
    // current flag and gives false once there is no orchestrator.
    modifier->setUseDelegate([] {
        const ProgramsOrchestrator *orchestrator = ProgramsOrchestrator::instance();
        return orchestrator && orchestrator->useHeightMap();
    });
    // The modifier only takes off a correction by another map than the probe
    // program's when asked to apply; taken off first, every apply lays the
    // program on the current map, and the same map comes back from its cache.
    if (apply)
        modifier->setUse(false);
    modifier->setUse(apply);
}

bool HeightmapPanel::saveHeightMap(QWidget *parent, ProbeProgram *program)
{
    HeightMapData *map = heightMapOf(program);
    if (!map)
        return false;
    // An untitled map has no file to write back to, so the operator chooses one. Only that path
    // changes the recent list and the orchestrator's file name.
    if (map->isUntitled())
        return saveHeightMapAs(parent, program);
    if (map->saveToFile(map->fileName()))
        return true;
    warnNotSaved(parent, map->fileName());
    return false;
}

bool HeightmapPanel::saveHeightMapAs(QWidget *parent, ProbeProgram *program)
{
    HeightMapData *map = heightMapOf(program);
    const MainSettings *settings = mainSettings();
    if (!map || !settings)
        return false;
    const QString fileName = QFileDialog::getSaveFileName(
        parent, tr("Save file as"), settings->lastFolderPath(map->fileName()), heightMapFilter());
    // An empty name means the dialog was cancelled, which counts as not saved but needs no
    // warning.
    if (fileName.isEmpty())
        return false;
    if (!map->saveToFile(fileName)) {
        warnNotSaved(parent, fileName);
        return false;
    }
    // Reached only after a successful write, so neither the recent list nor the orchestrator names
    // a file that was not written.
    addRecentHeightMapFile(fileName);
    setProgramsHeightMapFile(fileName);
    return true;
}

bool HeightmapPanel::askToSaveHeightMap(QWidget *parent, ProbeProgram *program)
{
    const HeightMapData *map = heightMapOf(program);
    // With no map or no unsaved changes nothing can be lost, so the caller may go on without a
    // question.
    if (!map || map->isContentSaved())
        return true;
    QMessageBox box(QMessageBox::Warning, boxTitle(parent), tr("Heightmap file was changed. Save?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::NoButton);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    // No lets the caller drop the changes; Cancel, which Escape also gives, falls to the default
    // branch and stops the caller.
    case QMessageBox::No:
        return true;
    case QMessageBox::Yes:
        // A save that did not happen keeps the map, as Cancel does.
        return saveHeightMap(parent, program);
    default:
        return false;
    }
}

void HeightmapPanel::addRecentHeightMapFile(const QString &path)
{
    if (MainSettings *settings = mainSettings())
        settings->addRecentHeightmap(path);
}

void HeightmapPanel::setProgramsHeightMapFile(const QString &path)
{
    if (ProgramsOrchestrator *orchestrator = ProgramsOrchestrator::instance())
        orchestrator->setHeightMapFileName(path);
}

bool HeightmapPanel::isEditorActive() const
{
    const ActiveProgramHolder *holder = activeProgramHolder();
    return holder && holder->isProbeProgramActive();
}

void HeightmapPanel::toggleProbeMode()
{
    if (ActiveProgramHolder *holder = activeProgramHolder())
        holder->setProbeMode(!holder->isProbeProgramActive());
}

void HeightmapPanel::editHeightMap()
{
    // The main program stays uncorrected while its map is edited; the main
    // view applies it again when the main program comes back.
    const ProgramsOrchestrator *orchestrator = ProgramsOrchestrator::instance();
    // Done only on the way into the editor and before the switch, while the main program is still
    // the active one. On the way back there is nothing to take off.
    if (orchestrator && orchestrator->useHeightMap() && !isEditorActive())
        applyHeightMap(false);
    toggleProbeMode();
}

// Brings the box, the loaded map and the correction in line with the orchestrator. Setting the box
// from code does not emit clicked, so each path below calls applyHeightMap itself.
void HeightmapPanel::onApplyRequested()
{
    const ProgramsOrchestrator *orchestrator = ProgramsOrchestrator::instance();
    if (!orchestrator)
        return;
    const bool use = orchestrator->useHeightMap();
    const QString fileName = orchestrator->heightMapFileName();
    if (m_ui->chkHeightMapUse->isChecked() != use)
        m_ui->chkHeightMapUse->setChecked(use);
    // A use flag without a file name also ends here, as there is no map to load.
    if (!use || fileName.isEmpty()) {
        applyHeightMap(false);
        return;
    }
    if (m_dataWidget && !m_dataWidget->loadFile(fileName)) {
        // Another map than the one named would correct the job wrongly.
        m_ui->chkHeightMapUse->setChecked(false);
        // Unchecking the box has already cleared the orchestrator's flag through the connection
        // made in onInitDone; the correction itself still has to be taken off.
        applyHeightMap(false);
        return;
    }
    applyHeightMap(true);
}

void HeightmapPanel::showSavedState()
{
    const ActiveProgramHolder *holder = activeProgramHolder();
    const HeightMapData *map = heightMapOf(holder ? holder->probeProgram() : nullptr);
    m_ui->cmdHeightMapSave->setEnabled(map && !map->isContentSaved());
}

void HeightmapPanel::showFileName()
{
    const ActiveProgramHolder *holder = activeProgramHolder();
    const HeightMapData *map = heightMapOf(holder ? holder->probeProgram() : nullptr);
    const QString fileName = map ? map->fileName() : QString();
    // Keeps the part after the last slash: in "maps/a.map" the slash is at 4, so the text starts
    // at 5 and reads "a.map". Without a slash lastIndexOf gives -1, the start is 0 and the whole
    // name stays.
    m_ui->txtHeightMap->setText(fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1));
    m_ui->cmdHeightMapEdit->setEnabled(!m_ui->txtHeightMap->text().isEmpty());
}

void HeightmapPanel::on_grpHeightMap_toggled(bool checked)
{
    repolishWidget(m_ui->grpHeightMap);
    m_ui->widgetHeightMap->setVisible(checked);
}

void HeightmapPanel::on_chkHeightMapUse_stateChanged(int state)
{
    // The theme marks a group whose map is in use.
    m_ui->grpHeightMap->setProperty("overrided", state == Qt::Checked);
    // A style sheet does not look at a changed dynamic property by itself, so the group has to be
    // polished again.
    repolishWidget(m_ui->grpHeightMap);
}

// Qt emits stateChanged before clicked, so the orchestrator already holds the new flag when the
// modifier's delegate asks for it.
void HeightmapPanel::on_chkHeightMapUse_clicked(bool checked) { applyHeightMap(checked); }

void HeightmapPanel::on_cmdHeightMapCreate_clicked()
{
    // The editor is opened first, which also takes the correction off the main program; with the
    // editor already open the switch would close it.
    if (!isEditorActive())
        editHeightMap();
    Q_EMIT createNewFile();
}

void HeightmapPanel::on_cmdHeightMapLoad_clicked()
{
    const ActiveProgramHolder *holder = activeProgramHolder();
    ProbeProgram *probe = holder ? holder->probeProgram() : nullptr;
    // Asked before the file dialog, since loading replaces the map; Cancel or a failed save leaves
    // everything as it was.
    if (!askToSaveHeightMap(this, probe))
        return;
    const MainSettings *settings = mainSettings();
    const QString fileName = QFileDialog::getOpenFileName(
        this, tr("Open"), settings ? settings->lastFolder.value() : QString(), heightMapFilter());
    if (fileName.isEmpty())
        return;
    if (!isEditorActive())
        toggleProbeMode();
    // A map that could not be read names nothing: the last good one stays.
    if (!m_dataWidget || !m_dataWidget->loadFile(fileName))
        return;
    addRecentHeightMapFile(fileName);
    setProgramsHeightMapFile(fileName);
}

void HeightmapPanel::on_cmdHeightMapEdit_clicked() { editHeightMap(); }

void HeightmapPanel::on_cmdHeightMapSave_clicked()
{
    const ActiveProgramHolder *holder = activeProgramHolder();
    // The result can be ignored because a failed write has already been reported to the operator.
    saveHeightMap(this, holder ? holder->probeProgram() : nullptr);
}
