#include "tools/tooldatabasewidget.h"

#include "settings/database/tooldbentry.h"
#include "tools/celldelegates.h"
#include "tools/tooldatabasemodel.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

ToolDatabaseWidget::ToolDatabaseWidget(QWidget *parent)
    : QWidget(parent)
    , m_model(new ToolDatabaseModel(this))
    , m_table(new QTableView(this))
{
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setModel(m_model);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setItemDelegateForColumn(1, new DoubleSpinBoxDelegate(m_table, 0, 10000));
    m_table->setItemDelegateForColumn(2, new DoubleSpinBoxDelegate(m_table, 0, 10000));
    m_table->setItemDelegateForColumn(3, new DoubleSpinBoxDelegate(m_table, -10000, 10000));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);

    connect(m_model, &QAbstractItemModel::dataChanged, this, &ToolDatabaseWidget::markDirty);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ToolDatabaseWidget::markDirty);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ToolDatabaseWidget::markDirty);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ToolDatabaseWidget::markDirty);
    load();
}

ToolDatabaseWidget::~ToolDatabaseWidget() = default;

void ToolDatabaseWidget::load()
{
    const QList<ToolDbEntry> tools = ToolDbEntry::selectAll();
    m_model->clear();
    m_model->setEntries(tools);
    m_table->resizeColumnsToContents();
    m_dirty = false;
}

void ToolDatabaseWidget::apply()
{
    if (!m_dirty)
        return;
    const QList<ToolDbEntry> tools = m_model->entries();
    if (tools.isEmpty()) {
        ToolDbEntry::deleteAll();
    } else {
        for (const ToolDbEntry &tool : tools)
            ToolDbEntry::save(tool);
    }
    load();
    Q_EMIT updateToolChangeSettings();
}
