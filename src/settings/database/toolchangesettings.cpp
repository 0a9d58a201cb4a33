#include "settings/database/toolchangesettings.h"

#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"

#include <QSqlQuery>
#include <QVariant>

#include <memory>

namespace {

SettingsBase *toolChangeDatabaseOr(SettingsBase *database)
{
    return database ? database : applicationDatabase();
}

// A null column (a row written before the column existed) keeps the default.
int intColumn(const QSqlQuery &query, const char *name, int fallback)
{
    const QVariant value = query.value(QLatin1String(name));
    return value.isNull() ? fallback : value.toInt();
}

} // namespace

QList<ToolChangeParams> ToolChangeParamsSettings::selectByController(
    int controllerId, SettingsBase *database)
{
    QList<ToolChangeParams> rows;
    SettingsBase *db = toolChangeDatabaseOr(database);
    if (!db)
        return rows;
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(
        QStringLiteral("SELECT * FROM tc_params WHERE controller_id = :controller_id ORDER BY id;"),
        { { QStringLiteral(":controller_id"), controllerId } }));
    while (query && query->next()) {
        const QSqlQuery &q = *query;
        ToolChangeParams p;
        p.controllerId = intColumn(q, "controller_id", controllerId);
        p.tcType = intColumn(q, "tc_type", 0);
        p.manualTcTloFromToolDb = intColumn(q, "manualtc_tlo_from_tool_db", 0) != 0;
        p.needCheckToolSensors = intColumn(q, "need_check_tool_sensors", 0) != 0;
        p.toolCatchInputId = intColumn(q, "tool_catch_input_id", -1);
        p.toolReleaseInputId = intColumn(q, "tool_release_input_id", -1);
        p.toolCtrlOutputId = intColumn(q, "tool_ctrl_output_id", -1);
        p.enableToolBasketControl = intColumn(q, "enable_tool_basket_control", 0) != 0;
        p.basketOnInputId = intColumn(q, "basket_on_input_id", -1);
        p.basketOffInputId = intColumn(q, "basket_off_input_id", -1);
        p.basketCtrlOutputId = intColumn(q, "basket_ctrl_output_id", -1);
        p.enableBrushControl = intColumn(q, "enable_brush_control", 0) != 0;
        p.brushUpInputId = intColumn(q, "brush_up_input_id", -1);
        p.brushDownInputId = intColumn(q, "brush_down_input_id", -1);
        p.brushCtrlOutputId = intColumn(q, "brush_ctrl_output_id", -1);
        rows << p;
    }
    return rows;
}

QList<ToolHolderEntry> ToolHolderEntry::selectByController(int controllerId, SettingsBase *database)
{
    QList<ToolHolderEntry> holders;
    SettingsBase *db = toolChangeDatabaseOr(database);
    if (!db)
        return holders;
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(
        QStringLiteral("SELECT h.holder_no, t.tool_db_no FROM tool_holders h LEFT JOIN "
                       "tool_database t ON t.id = h.tool_db_id WHERE h.controller_id = "
                       ":controller_id ORDER BY h.holder_no;"),
        { { QStringLiteral(":controller_id"), controllerId } }));
    while (query && query->next()) {
        ToolHolderEntry entry;
        entry.holderNo = query->value(0).toInt();
        entry.toolDbNo = query->value(1).toInt();
        holders << entry;
    }
    return holders;
}
