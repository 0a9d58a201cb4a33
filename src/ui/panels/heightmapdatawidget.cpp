/*
 * Edits the height map of the active probe program: its probe area and grid, how it is drawn, and
 * which points are skipped. Edits in the form go through onProbeSettingsEdited(), which asks first
 * if heights would be lost, and then through a posted apply that waits for a running probe to end.
 * In the other direction updateFromHeightMap() fills the form from the map, after a load or a
 * refused change. The map belongs to the probe program and is fetched anew for each action;
 * without one the actions do nothing.
 */
#include "heightmapdatawidget.h"

#include "ui_heightmapdatawidget.h"

#include "controller/config/configboundstracker.h"
#include "gcode/bounds.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programwithdata.h"
#include "gui/guihelpers.h"
#include "gui/nonmodaldialogs.h"
#include "gui/wheelblocker.h"
#include "machine/heightmapdata.h"
#include "machine/heightmapprobeprogram.h"
#include "machine/heightmapsettings.h"
#include "machine/heightmaptablemodel.h"
#include "machine/imainexecutor.h"
#include "machine/selectedpoints.h"
#include "settings/mainsettings.h"
#include "tasks/visualizerdataaccess.h"
#include "util/doubletable.h"
#include "util/executable.h"
#include "util/inplacefilter.h"
#include "util/lastpostable.h"

#include <QDebug>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>

#include <cmath>
#include <optional>
#include <utility>

namespace settings_adapter {

// Pairs each input of the form with the setting that stores it. The binders and their filters are
// created with new and handed over as plain pointers, so whoever calls this takes charge of them.
QList<ui_binders::UIBinder *> HeightMapDataWidget::getBinders(
    Ui::HeightMapDataWidget *form, MainSettings *settings)
{
    using ui_binders::Checked;
    using ui_binders::CurrentIndex;
    using ui_binders::StorageFilter;
    using Box = ui_binders::Value<QDoubleSpinBox *, double>;
    // The filter is given the attribute's address, so the settings must outlive the binders.
    const auto number
        = [](BaseAttribute<double> &attribute) { return new StorageFilter<double>(&attribute); };
    const auto flag
        = [](BaseAttribute<bool> &attribute) { return new StorageFilter<bool>(&attribute); };
    return {
        new Box(form->txtHeightMapBorderX, number(settings->heightmapBorderX)),
        new Box(form->txtHeightMapBorderY, number(settings->heightmapBorderY)),
        new Box(form->txtHeightMapBorderWidth, number(settings->heightmapBorderWidth)),
        new Box(form->txtHeightMapBorderHeight, number(settings->heightmapBorderHeight)),
        new Checked<QCheckBox *>(form->chkHeightMapBorderShow, flag(settings->heightmapBorderShow)),
        new Box(form->txtHeightMapGridX, number(settings->heightmapGridX)),
        new Box(form->txtHeightMapGridY, number(settings->heightmapGridY)),
        new Box(form->txtHeightMapGridZTop, number(settings->heightmapGridZTop)),
        new Box(form->txtHeightMapGridZBottom, number(settings->heightmapGridZBottom)),
        new Checked<QCheckBox *>(form->chkHeightMapGridShow, flag(settings->heightmapGridShow)),
        new CurrentIndex<QComboBox *>(
            form->cboCoordType, new StorageFilter<int>(&settings->heightmapCoordType)),
        new Box(form->txtRefPointX, number(settings->heightmapRefPointX)),
        new Box(form->txtRefPointY, number(settings->heightmapRefPointY)),
        new Box(
            form->txtHeightMapInterpolationStepX, number(settings->heightmapInterpolationStepX)),
        new Box(
            form->txtHeightMapInterpolationStepY, number(settings->heightmapInterpolationStepY)),
        new CurrentIndex<QComboBox *>(form->cboHeightMapInterpolationType,
            new StorageFilter<int>(&settings->heightmapInterpolationType)),
        new Checked<QCheckBox *>(
            form->chkHeightMapInterpolationShow, flag(settings->heightmapInterpolationShow)),
    };
}

} // namespace settings_adapter

namespace {

// The keys tell this widget's two postponed calls apart, so they have to stay different.
constexpr quint64 probeSettingsApplyKey = 0x6A1F3C5E92D04B87ull;
constexpr quint64 headerResizeKey = 0x3D82B7E14C6F0A59ull;
// True while the question about resetting the probe data is open.
const char *const changeDialogVisible = "change_dialog_visible";
// These two are indexes of the coordinate type box and must match the order of its entries. Any
// other index is treated as neither in the automatic border.
constexpr int machineCoordinates = 1;
constexpr int workCoordinates = 0;

} // namespace

// The settings base is constructed before m_ui, so it gets a function that returns the form later
// instead of a pointer, which could not be valid yet.
HeightMapDataWidget::HeightMapDataWidget(QWidget *parent)
    : QWidget(parent)
    , settings_adapter::HeightMapDataWidget([this] { return m_ui.get(); })
    , m_ui(std::make_unique<Ui::HeightMapDataWidget>())
    , m_model(new HeightMapTableModel(this))
    , m_probeSettingsApply(LastPostable::get(probeSettingsApplyKey, this))
    , m_headerResize(LastPostable::get(headerResizeKey, this))
{
    m_ui->setupUi(this);
    // Stays hidden until updateState() finds the probe program active.
    hide();
    blockWheelOnInputs(this);
}

HeightMapDataWidget::~HeightMapDataWidget() = default;

HeightMapProbeProgram *HeightMapDataWidget::probeProgram() const
{
    const ActiveProgramHolder *programs = activeProgramHolder();
    // Null when there is no program holder, and also when the holder's probe program is missing or
    // of another class.
    return programs ? qobject_cast<HeightMapProbeProgram *>(programs->probeProgram()) : nullptr;
}

HeightMapData *HeightMapDataWidget::heightMap() const
{
    HeightMapProbeProgram *program = probeProgram();
    // Points into the program, so it is good only as long as the program lives; callers fetch it
    // each time and do not keep it.
    return program ? &program->heightMapData() : nullptr;
}

void HeightMapDataWidget::onInitDone()
{
    QTableView *table = m_ui->tblHeightMap;
    markInlineLineEdits({ table });
    m_model->setHeightMap(heightMap());
    // Has to come before the selection connection below: setModel() gives the table a new
    // selection model, and a connection to an earlier one would go unheard.
    table->setModel(m_model);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &HeightMapDataWidget::onSelectionChanged);
    // Without this policy the table does not emit customContextMenuRequested.
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, &HeightMapDataWidget::showTableMenu);

    for (QCheckBox *box : { m_ui->chkHeightMapBorderShow, m_ui->chkHeightMapGridShow,
             m_ui->chkHeightMapInterpolationShow })
        connect(box, &QCheckBox::toggled, this, &HeightMapDataWidget::applyDrawSettings);
    // editingFinished comes from the operator leaving the box or pressing Enter, not from
    // setValue(), so filling the boxes from the map does not count as an edit.
    for (QDoubleSpinBox *box :
        { m_ui->txtHeightMapInterpolationStepX, m_ui->txtHeightMapInterpolationStepY })
        connect(
            box, &QDoubleSpinBox::editingFinished, this, &HeightMapDataWidget::applyDrawSettings);
    // Brings the map in line with the form's present state, for which no signal has been emitted.
    applyDrawSettings();

    for (QDoubleSpinBox *box : { m_ui->txtHeightMapBorderX, m_ui->txtHeightMapBorderWidth,
             m_ui->txtHeightMapBorderY, m_ui->txtHeightMapBorderHeight, m_ui->txtHeightMapGridX,
             m_ui->txtHeightMapGridY, m_ui->txtHeightMapGridZBottom, m_ui->txtHeightMapGridZTop,
             m_ui->txtRefPointX, m_ui->txtRefPointY })
        connect(box, &QDoubleSpinBox::editingFinished, this,
            &HeightMapDataWidget::onProbeSettingsEdited);
    // Unlike editingFinished, this signal also fires when code changes the index, as
    // updateFromHeightMap() does.
    connect(m_ui->cboCoordType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &HeightMapDataWidget::onProbeSettingsEdited);

    // The filter only watches: it returns false, so the resize goes on as usual, and the header is
    // adjusted in a posted call, not inside the event.
    InplaceFilter::create(this)->setFilter(
        [this](QEvent *) {
            m_headerResize->post([this] { updateHeaderResizeMode(); });
            return false;
        },
        { QEvent::Resize });
    connect(table->horizontalHeader(), &QHeaderView::sectionCountChanged, this,
        [this](int oldCount, int newCount) {
            if (oldCount != newCount)
                m_headerResize->post([this] { updateHeaderResizeMode(); });
        });

    // A run that ends takes up the apply it held back.
    if (HeightMapProbeProgram *program = probeProgram()) {
        connect(program->signals(), &ExecutableSignals::done, this, [this] {
            // Reads and clears the flag in one step, so a single apply serves however many edits
            // were held back, and a run without any changes nothing.
            if (std::exchange(m_probeSettingsApplyPending, false))
                applyProbeSettings();
        });
    }
}

void HeightMapDataWidget::probeSettingsFromUi(ProbeSettings &settings) const
{
    // The feed has no box in this form and comes from the main settings. Without them it keeps the
    // default of a new ProbeSettings, which the comparison in onProbeSettingsEdited() then sees.
    if (const MainSettings *main = mainSettings())
        settings.feed.setValue(main->heightmapProbingFeed.value());
    // The rectangle is origin plus size, not two corners: X 10 and width 50 reach to 60.
    settings.border.setValue(
        QRectF(m_ui->txtHeightMapBorderX->value(), m_ui->txtHeightMapBorderY->value(),
            m_ui->txtHeightMapBorderWidth->value(), m_ui->txtHeightMapBorderHeight->value()));
    settings.gridX.setValue(m_ui->txtHeightMapGridX->value());
    settings.gridY.setValue(m_ui->txtHeightMapGridY->value());
    settings.zTop.setValue(m_ui->txtHeightMapGridZTop->value());
    settings.zBottom.setValue(m_ui->txtHeightMapGridZBottom->value());
    settings.coordType.setValue(m_ui->cboCoordType->currentIndex());
    settings.refPointX.setValue(m_ui->txtRefPointX->value());
    settings.refPointY.setValue(m_ui->txtRefPointY->value());
}

void HeightMapDataWidget::drawSettingsFromUi(HeightMapDrawSettings &settings) const
{
    settings.showBorder.setValue(m_ui->chkHeightMapBorderShow->isChecked());
    settings.showGrid.setValue(m_ui->chkHeightMapGridShow->isChecked());
    settings.showInterpolation.setValue(m_ui->chkHeightMapInterpolationShow->isChecked());
    // Bicubic is the only kind: the type box is never read.
    settings.interpolationStepX.setValue(m_ui->txtHeightMapInterpolationStepX->value());
    settings.interpolationStepY.setValue(m_ui->txtHeightMapInterpolationStepY->value());
}

void HeightMapDataWidget::onProbeSettingsEdited()
{
    HeightMapData *map = heightMap();
    if (!map)
        return;
    ProbeSettings edited;
    probeSettingsFromUi(edited);
    // Leaving a box emits editingFinished even when its value is the same, so this is what keeps a
    // mere focus change from raising the question.
    if (edited.equals(map->probeSettings()))
        return;
    // With no heights measured there is nothing to lose, and the change goes in without a
    // question.
    if (!map->grid().hasValues()) {
        applyProbeSettings();
        return;
    }
    // The open question's answer covers this edit too.
    if (property(changeDialogVisible).toBool())
        return;
    askToResetProbeData();
}

void HeightMapDataWidget::askToResetProbeData()
{
    // Set before the box opens. The question does not block, so the operator's focus change or a
    // further edit can come back to onProbeSettingsEdited() while it is open.
    setProperty(changeDialogVisible, true);
    QMessageBox *box = showWarningMessage(this, windowTitle(),
        tr("Changing grid settings will reset probe data. Continue?"),
        QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::Yes);
    // Dismissing the question with Escape counts as No, which restores the form and keeps the
    // heights.
    box->setEscapeButton(QMessageBox::No);
    connect(box, &QMessageBox::finished, this, [this](int result) {
        if (result == QMessageBox::Yes)
            applyProbeSettings();
        else
            updateFromHeightMap();
        // Cleared only after the answer has been dealt with. On No, updateFromHeightMap() may
        // change the coordinate type, which runs the edit check while the reference point still
        // shows the refused values; with the flag already off, that would open a second question.
        setProperty(changeDialogVisible, false);
    });
}

void HeightMapDataWidget::applyProbeSettings()
{
    qDebug() << "applyProbeSettings";
    // The form is read when the posted call runs, not now, so values entered in between are
    // included.
    m_probeSettingsApply->post([this] { applyProbeSettingsNow(); });
}

void HeightMapDataWidget::applyProbeSettingsNow()
{
    // Looked up again, because the program may have changed between posting and running.
    HeightMapProbeProgram *program = probeProgram();
    if (!program)
        return;
    // Every height of a run lands in the cell of the grid it started with.
    if (program->isRunning()) {
        // The done handler set up in onInitDone() takes this up and applies whatever the form
        // holds by then.
        m_probeSettingsApplyPending = true;
        return;
    }
    ProbeSettings settings;
    probeSettingsFromUi(settings);
    program->heightMapData().setProbeSettings(settings);
}

void HeightMapDataWidget::applyDrawSettings()
{
    HeightMapData *map = heightMap();
    if (!map)
        return;
    HeightMapDrawSettings settings;
    drawSettingsFromUi(settings);
    // Skips settings the map already has, so that leaving a step box unchanged does not set them
    // again.
    if (!settings.equals(map->drawSettings()))
        map->setDrawSettings(settings);
}

void HeightMapDataWidget::updateFromHeightMap()
{
    const HeightMapData *map = heightMap();
    if (!map)
        return;
    // A reference into the map, not a copy, so the map's settings must stay as they are while the
    // boxes are filled.
    const ProbeSettings &probe = map->probeSettings();
    const QRectF border = probe.border.value();
    m_ui->txtHeightMapBorderX->setValue(border.x());
    m_ui->txtHeightMapBorderY->setValue(border.y());
    m_ui->txtHeightMapBorderWidth->setValue(border.width());
    m_ui->txtHeightMapBorderHeight->setValue(border.height());
    m_ui->txtHeightMapGridX->setValue(probe.gridX.value());
    m_ui->txtHeightMapGridY->setValue(probe.gridY.value());
    m_ui->txtHeightMapGridZBottom->setValue(probe.zBottom.value());
    m_ui->txtHeightMapGridZTop->setValue(probe.zTop.value());
    // A different kind runs the edit check here, as the operator's choice
    // would, before the reference point below is shown.
    m_ui->cboCoordType->setCurrentIndex(probe.coordType.value());
    m_ui->txtRefPointX->setValue(probe.refPointX.value());
    m_ui->txtRefPointY->setValue(probe.refPointY.value());
    // The three show boxes are not touched: only the interpolation type and steps are taken from
    // the map.
    const HeightMapDrawSettings &draw = map->drawSettings();
    m_ui->cboHeightMapInterpolationType->setCurrentIndex(draw.interpolationType.value());
    m_ui->txtHeightMapInterpolationStepX->setValue(draw.interpolationStepX.value());
    m_ui->txtHeightMapInterpolationStepY->setValue(draw.interpolationStepY.value());
}

bool HeightMapDataWidget::loadFile(const QString &fileName)
{
    HeightMapData *map = heightMap();
    if (!map)
        return false;
    // A returned value is the error text; an empty optional means success. On an error the form is
    // left as it was.
    if (const std::optional<QString> error = map->loadFromFile(fileName)) {
        QMessageBox::critical(this, windowTitle(), *error);
        return false;
    }
    updateFromHeightMap();
    return true;
}

void HeightMapDataWidget::updateState()
{
    const IMainExecutor *executor = mainExecutor();
    // A missing executor counts as nothing running, so the settings stay open to edits.
    m_ui->tabSettings->setEnabled(!(executor && executor->isExecutingProgram()));
    const ActiveProgramHolder *programs = activeProgramHolder();
    setVisible(programs && programs->isProbeProgramActive());
}

void HeightMapDataWidget::on_cmdHeightMapBorderAuto_clicked()
{
    const HeightMapData *map = heightMap();
    if (!map)
        return;
    // Taken from the map, not from the box, so a coordinate type that is still waiting to be
    // applied does not count yet.
    const int coordType = map->probeSettings().coordType.value();
    Bounds area;
    if (coordType == machineCoordinates) {
        controller::config::Config *configuration = config();
        if (!configuration)
            return;
        const Vector3D corner
            = controller::config::ConfigBoundsTracker::of(configuration)->machineBounds();
        // The area spans from the corner given by the configuration to the machine origin. Z is
        // carried along but not used below.
        area = Bounds::fromPoints(corner, Vector3D(0, 0, 0));
    } else {
        const ActiveProgramHolder *programs = activeProgramHolder();
        ProgramWithData *background = programs ? programs->probeBackgroundProgram() : nullptr;
        // In work coordinates without loaded lines a default square stands in: border X 0, Y 0,
        // width 100, height 100. This test comes first because a background program may exist and
        // still be empty. Otherwise the drawn geometry of the background program decides, and with
        // no such program the border stays as it is.
        if (coordType == workCoordinates && !(background && background->hasLoadedLines()))
            area = Bounds::fromPoints(Vector3D(0, 0, 0), Vector3D(100, 100, 0));
        else if (background)
            area = VisualizerDataAccess(background).drawnBounds();
        else
            return;
    }
    const Vector3D lower = area.lower();
    const Vector3D size = area.size();
    // A program whose geometry holds no point has no area.
    if (std::isnan(size[0]) || std::isnan(size[1]))
        return;
    m_ui->txtHeightMapBorderX->setValue(double(lower[0]));
    m_ui->txtHeightMapBorderY->setValue(double(lower[1]));
    m_ui->txtHeightMapBorderWidth->setValue(double(size[0]));
    m_ui->txtHeightMapBorderHeight->setValue(double(size[1]));
    // Called by hand, since setValue() emits no editingFinished. If heights exist the question
    // follows, and a No puts the old border back.
    onProbeSettingsEdited();
}

void HeightMapDataWidget::onSelectionChanged(
    const QItemSelection &selected, const QItemSelection &deselected)
{
    // Mirrors the table's selection in the map, because setSelectedSkipped() works on the map's
    // own selection and not on the view's.
    if (HeightMapData *map = heightMap())
        map->selection().applySelection(selected, deselected);
}

void HeightMapDataWidget::setSelectedPointsSkipped(bool skip)
{
    if (HeightMapData *map = heightMap())
        map->setSelectedSkipped(skip);
}

void HeightMapDataWidget::showTableMenu(const QPoint &position)
{
    // Built at the first request and reused afterwards; the widget is its parent and deletes it.
    if (!m_tableMenu) {
        m_tableMenu = new QMenu(this);
        connect(m_tableMenu->addAction(tr("Exclude points")), &QAction::triggered, this,
            [this] { setSelectedPointsSkipped(true); });
        connect(m_tableMenu->addAction(tr("Include points")), &QAction::triggered, this,
            [this] { setSelectedPointsSkipped(false); });
    }
    // A scroll area reports the position in its viewport's coordinates, so mapping from the table
    // itself would shift the menu by the headers.
    m_tableMenu->popup(m_ui->tblHeightMap->viewport()->mapToGlobal(position));
}

void HeightMapDataWidget::updateHeaderResizeMode()
{
    QHeaderView *header = m_ui->tblHeightMap->horizontalHeader();
    // With six columns of 100 pixels the header needs 600: a widget 601 wide fits them and
    // stretches the columns, while one 600 wide has 599 to offer and leaves them at widths the
    // operator can drag.
    const bool fits = header->defaultSectionSize() * header->count() <= width() - 1;
    header->setSectionResizeMode(fits ? QHeaderView::Stretch : QHeaderView::Interactive);
}
