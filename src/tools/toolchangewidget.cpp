#include "tools/toolchangewidget.h"

#include "controller/cncinfo.h"
#include "gui/wheelblocker.h"
#include "services/mainproviderinheritable.h"
#include "tools/toolchangeautowidget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ToolChangeWidget::ToolChangeWidget(QWidget *parent)
    : QWidget(parent)
    , m_type(new QComboBox(this))
    , m_auto(new ToolChangeAutoWidget(this))
{
    m_type->setObjectName(QStringLiteral("toolChangeTypeComboBox"));
    auto *typeRow = new QHBoxLayout;
    auto *typeLabel = new QLabel(tr("Tool change: "), this);
    typeLabel->setObjectName(QStringLiteral("toolChangeTypeLabel"));
    typeRow->addWidget(typeLabel);
    typeRow->addWidget(m_type);
    typeRow->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(typeRow);
    layout->addWidget(m_auto);
    layout->addStretch();

    const controller::CncInfo *info = MainProviderInheritable::cncInfo();
    const int controllerId = info ? info->controllerId() : 0;
    const QList<ToolChangeParams> stored
        = ToolChangeParamsSettings().selectByController(controllerId);
    if (!stored.isEmpty())
        m_params = stored.first();
    if (m_params.controllerId() == 0)
        m_params.setControllerId(controllerId);
    m_savedType = m_params.tcType();

    m_type->addItem(tr("Disable"), 0);
    if (info && info->hasAtc())
        m_type->addItem(tr("Automatic"), 1);
    m_type->addItem(tr("Manual"), 2);
    m_type->setCurrentIndex(qMax(0, m_type->findData(m_params.tcType())));
    m_auto->loadParams(m_params);
    showTypeSettings();
    connect(m_type, qOverload<int>(&QComboBox::currentIndexChanged), this,
        &ToolChangeWidget::showTypeSettings);
    blockWheelOnInputs(this);
}

ToolChangeWidget::~ToolChangeWidget() = default;

void ToolChangeWidget::setParamsProvider(frmAtc *dialog) { m_auto->setAtcDialog(dialog); }

void ToolChangeWidget::setParamsId(int id) { m_params.setId(id); }

int ToolChangeWidget::currentToolChangeType() const { return m_type->currentData().toInt(); }

void ToolChangeWidget::showTypeSettings() { m_auto->setVisible(currentToolChangeType() == 1); }

bool ToolChangeWidget::apply()
{
    const int type = currentToolChangeType();
    ToolChangeParams record = m_params;
    record.setTcType(type);
    m_auto->storeParams(record);
    if (type == 1 && (m_auto->hasInputConflicts() || m_auto->hasOutputConflicts()))
        return false;
    const int id = ToolChangeParamsSettings().save(record);
    // A row that could not be written is inserted at the next apply.
    record.setId(id);
    m_params = record;
    if (id == 0)
        return false;
    // Told only once saved, so that a refused apply never makes the tools
    // dialog rewrite the controller's tool table.
    if (type != m_savedType) {
        m_savedType = type;
        Q_EMIT toolChangeTypeChanged(type);
    }
    Q_EMIT updateToolChangeSettings();
    return true;
}
