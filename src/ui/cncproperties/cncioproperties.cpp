/*
 * Shows the controller's input signals, output signals and analog input ranges in three tables and
 * writes them back to a configuration. setController builds new models for a controller and hands
 * load and updateDevice to followController as its callbacks for configuration and device
 * information. The analog model exists only when the device reports at least one channel, so the
 * code that uses it checks for null.
 */
#include "ui/cncproperties/cncioproperties.h"

#include "controller/cncdataprovider.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "ui/cncproperties/analoginputsmodel.h"
#include "ui/cncproperties/iopropbitdelegate.h"
#include "ui/cncproperties/iosignalsmodel.h"
#include "ui/cncproperties/pagesettings.h"
#include "ui/cncproperties/voltagecombodelegate.h"
#include "ui_cncioproperties.h"

using controller::CncInfo;
using controller::config::Config;
using controller::config::ConfigKeys;

namespace {

constexpr int rangeColumnWidth = 240;

// A click opens the list of an editable cell at once, not a second click.
void bindTable(QTableView *table, BaseIOSignalsModel *model, QAbstractItemDelegate *delegate,
    const QList<int> &widths, QObject *context)
{
    // The model comes first: the view has no columns to size until it is set.
    table->setModel(model);
    if (table->itemDelegate() != delegate)
        table->setItemDelegate(delegate);
    for (int column = 0; column < widths.size(); ++column)
        table->setColumnWidth(column, widths.at(column));
    // The context is the current binding, so a rebound table does not keep the old handler and
    // start editing twice for one click.
    QObject::connect(table, &QTableView::clicked, context, [table](const QModelIndex &index) {
        if (index.flags().testFlag(Qt::ItemIsEditable))
            table->edit(index);
    });
}

} // namespace

CncIOProperties::CncIOProperties(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::cncioproperties)
{
    ui->setupUi(this);
}

// Defined here, where the generated form class is complete and can be destroyed.
CncIOProperties::~CncIOProperties() = default;

void CncIOProperties::setController(controller::CncDataProxyProvider *controller)
{
    // A second binding replaces the first: its connections end with their
    // context, its models once the views hold the new ones.
    delete m_binding;
    m_binding = new QObject(this);
    // Collected before the members are overwritten. On the first call the list is empty and
    // value() gives null, which qDeleteAll accepts.
    const QList<QObject *> previous { m_models.value(0), m_models.value(1), m_analogModel };
    m_controller = controller;
    const CncInfo *info = controller ? controller->info.object() : nullptr;
    auto *inputs = new InputSignalsModel(info, this);
    auto *outputs = new OutputSignalsModel(info, this);
    m_models = { inputs, outputs };
    // Cleared before the callbacks are handed over, so that a load arriving early does not reach
    // the old model.
    m_analogModel = nullptr;
    // The delegates are made once and serve each later binding; only the models are replaced.
    if (!m_inputCells) {
        m_inputCells = new IOPropBitDelegate(this);
        m_outputCells = new IOPropBitDelegate(this);
    }
    bindTable(ui->inputSignalsTableView, inputs, m_inputCells, { 160, 180, 100, 150 }, m_binding);
    bindTable(ui->outputSinglasTableView, outputs, m_outputCells, { 160, 180, 150 }, m_binding);
    followController(
        m_binding, controller, [this](const Config *config) { load(config); },
        [this](const CncInfo *current) { updateDevice(current); });
    // Reads the analog ranges by itself, because a load before this point finds no analog model to
    // fill.
    setUpAnalogInputs(info);
    // Comes last, when all three views have let go of the old models.
    qDeleteAll(previous);
}

void CncIOProperties::updateDevice(const CncInfo *info)
{
    const Config *config = m_controller ? m_controller->config.object() : nullptr;
    for (BaseIOSignalsModel *model : qAsConst(m_models)) {
        model->ensureListKind(info);
        model->refresh(info);
        // The values are loaded after the lists have been fitted to the device, so they go into
        // the lists as they now stand.
        if (config)
            model->load(config);
    }
    // Without device information the type column stays visible.
    ui->inputSignalsTableView->setColumnHidden(
        InputSignalsModel::IC_TYPE, info && info->isExtensionBoard());
}

void CncIOProperties::setUpAnalogInputs(const CncInfo *info)
{
    const int channels = info ? info->adcChannelsCount() : 0;
    // Missing information counts as no channels. The view then lets go of its model, which
    // setController deletes afterwards.
    if (channels < 1) {
        ui->analogInputsWidget->hide();
        ui->tableView->setModel(nullptr);
        return;
    }
    ui->analogInputsWidget->show();
    m_analogModel = new AnalogInputsModel(channels, this);
    QTableView *table = ui->tableView;
    table->setModel(m_analogModel);
    // Belongs to the table and stays set for column 1 when the model is exchanged, so it is
    // created only once.
    if (!m_rangeCells) {
        m_rangeCells = new VoltageComboDelegate(table);
        table->setItemDelegateForColumn(1, m_rangeCells);
    }
    table->resizeColumnsToContents();
    // Adds a trigger to those the table already has instead of replacing them.
    table->setEditTriggers(table->editTriggers() | QAbstractItemView::SelectedClicked);
    // Must follow the resize to contents, which would otherwise override this width.
    table->setColumnWidth(1, rangeColumnWidth);
    const Config *config = m_controller ? m_controller->config.object() : nullptr;
    if (config && config->contains(ConfigKeys::MAX_ANALOG_VOLTAGE))
        m_analogModel->load(intSetting(config, ConfigKeys::MAX_ANALOG_VOLTAGE));
}

// The configuration must not be null; updateDevice and setUpAnalogInputs check theirs before they
// use it.
void CncIOProperties::load(const Config *config)
{
    for (BaseIOSignalsModel *model : qAsConst(m_models))
        model->load(config);
    // A restore or reset changes the ranges too; a stale table would write
    // the other channels' old bits back with the next edit.
    if (m_analogModel && config->contains(ConfigKeys::MAX_ANALOG_VOLTAGE))
        m_analogModel->load(intSetting(config, ConfigKeys::MAX_ANALOG_VOLTAGE));
}

void CncIOProperties::store(Config *config)
{
    for (BaseIOSignalsModel *model : qAsConst(m_models))
        model->store(config);
    // A device without analog channels has no model here, so this page stores nothing for them.
    if (m_analogModel)
        m_analogModel->store(config);
}
