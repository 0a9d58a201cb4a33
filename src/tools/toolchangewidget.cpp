/*
 * Loads the connected controller's tool-change record, spreads it over a common and an automatic
 * part, and saves it again on apply. The type box decides which parts are visible. apply() gathers
 * both parts into a copy of the record, checks it, saves it and only then tells listeners.
 */
#include "tools/toolchangewidget.h"

#include "controller/cncinfo.h"
#include "gui/wheelblocker.h"
#include "services/mainproviderinheritable.h"
#include "tools/toolchangeautowidget.h"
#include "tools/toolchangecommonwidget.h"
#include "ui_toolchangewidget.h"

namespace {

// These numbers are both the combo box's item data and the stored type, so changing one alters the
// meaning of saved records. ToolChangeCommonWidget::load() also compares with 2.
constexpr int disabledType = 0;
constexpr int automaticType = 1;
constexpr int manualType = 2;

} // namespace

ToolChangeWidget::ToolChangeWidget(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ToolChangeWidget>())
{
    m_ui->setupUi(this);
    const controller::CncInfo *info = MainProviderInheritable::cncInfo();
    const int controllerId = info ? info->controllerId() : 0;
    const QList<ToolChangeParams> stored
        = ToolChangeParamsSettings().selectByController(controllerId);

    m_auto = new ToolChangeAutoWidget(this);
    m_common = new ToolChangeCommonWidget(this);
    m_ui->autoWidgetLayout->addWidget(m_auto);
    m_ui->commonWidgetLayout->addWidget(m_common);

    QComboBox *type = m_ui->toolChangeTypeComboBox;
    type->addItem(tr("Disable"), disabledType);
    // Rows and types can differ: without a changer, manual is row 1 but still type 2. Hence the
    // type is looked up through item data, not the row index.
    if (info && info->hasAtc())
        type->addItem(tr("Automatic"), automaticType);
    type->addItem(tr("Manual"), manualType);

    connect(
        m_ui->applyButton, &QPushButton::clicked, this, &ToolChangeWidget::onApplyButtonClicked);
    connect(type, qOverload<int>(&QComboBox::currentIndexChanged), this,
        &ToolChangeWidget::onToolChangeTypeChanged);
    // Called by hand because the first item was selected before the connection, and selecting row
    // 0 again below emits no signal.
    onToolChangeTypeChanged(type->currentIndex());

    if (!stored.isEmpty())
        m_params = stored.first();
    if (m_params.controllerId() == 0)
        m_params.setControllerId(controllerId);
    // Taken from the record, not from the box. If a stored automatic type shows as none, the next
    // successful apply counts as a change and is announced.
    m_savedType = m_params.tcType();
    // A type this controller does not offer (automatic without a changer)
    // shows as none, and the next apply stores that.
    type->setCurrentIndex(qMax(0, type->findData(m_params.tcType())));

    m_common->load(m_params);
    m_auto->loadParams(m_params);
    blockWheelOnInputs(this);
}

ToolChangeWidget::~ToolChangeWidget() = default;

void ToolChangeWidget::setParamsProvider(frmAtc *dialog) { m_auto->setAtcDialog(dialog); }

void ToolChangeWidget::setParamsId(int id) { m_params.setId(id); }

int ToolChangeWidget::currentToolChangeType() const
{
    return m_ui->toolChangeTypeComboBox->currentData().toInt();
}

void ToolChangeWidget::onToolChangeTypeChanged(int index)
{
    // An index of -1 has no item data and so converts to 0, the disabled type.
    const int type = m_ui->toolChangeTypeComboBox->itemData(index).toInt();
    m_auto->setVisible(type == automaticType);
    m_common->setVisible(type != disabledType);
    m_common->setManualVisible(type == manualType);
}

void ToolChangeWidget::onApplyButtonClicked() { apply(); }

bool ToolChangeWidget::apply()
{
    const int type = currentToolChangeType();
    // Working on a copy leaves m_params untouched when a conflict check refuses.
    ToolChangeParams record = m_params;
    record.setTcType(type);
    m_common->save(record);
    m_auto->storeParams(record);
    // Outputs are checked only once the inputs pass, so one apply shows at most one of the two
    // warnings. Other types skip both checks, though the automatic fields are still stored.
    if (type == automaticType && (m_auto->hasInputConflicts() || m_auto->hasOutputConflicts()))
        return false;
    const int id = ToolChangeParamsSettings().save(record);
    // A row that could not be written is inserted at the next apply.
    record.setId(id);
    // The edits are kept even when the write failed, but m_savedType is not updated, so a later
    // successful apply still announces the new type.
    m_params = record;
    if (id == 0)
        return false;
    // Told only once saved, so that a refused apply never makes the tools
    // dialog rewrite the controller's tool table.
    if (type != m_savedType) {
        m_savedType = type;
        Q_EMIT toolChangeTypeChanged(type);
    }
    // Emitted after every successful save, even with nothing changed, and after the type signal.
    Q_EMIT updateToolChangeSettings();
    return true;
}
