/*
 * Lets macros read and change the tool table by copying values between database rows and detached
 * Tool objects. Lookups go by tool number and take the first row found. The writes that take a
 * Tool check it with isValid before they touch the database. A refused or failed call answers with
 * null or 0, so a macro has to test each result.
 */
#include "toolscriptobjects.h"

#include "settings/database/tooldbentry.h"

#include <cmath>

bool Tool::isValid() const
{
    // The measured length may be negative, so this is its only check. A NaN radius or length would
    // also fail the comparisons below.
    if (std::isnan(m_radius) || std::isnan(m_length) || std::isnan(m_measuredLength))
        return false;
    return m_toolNo > 0 && m_radius >= 0.0 && m_length >= 0.0;
}

ToolDatabaseFacade::ToolDatabaseFacade(QObject *parent, SettingsBase *database)
    : QObject(parent)
    , m_database(database)
{ }

Tool *ToolDatabaseFacade::get_tool(int toolDbNo)
{
    const QList<ToolDbEntry> rows = ToolDbEntry::selectByNumber(toolDbNo, m_database);
    if (rows.isEmpty())
        return nullptr;
    const ToolDbEntry &row = rows.first();
    auto *tool = new Tool(this);
    tool->setToolNo(row.toolNo());
    tool->setLength(row.length());
    tool->setMeasuredLength(row.measuredLength());
    tool->setRadius(row.radius());
    tool->setComment(row.comment());
    return tool;
}

Tool *ToolDatabaseFacade::create_tool(
    int toolNo, double radius, double length, double measuredLength, const QString &comment)
{
    auto *tool = new Tool(this);
    tool->setToolNo(toolNo);
    tool->setRadius(radius);
    tool->setLength(length);
    tool->setMeasuredLength(measuredLength);
    tool->setComment(comment);
    // Checked after filling, so that the rule is the same one add_tool and update_tool apply. A
    // refused tool is deleted at once instead of staying a child of the facade.
    if (tool->isValid())
        return tool;
    delete tool;
    return nullptr;
}

namespace {

// Leaves the entry's id alone: update_tool relies on this to save into the row it has just read.
void copyInto(ToolDbEntry &entry, const Tool &tool)
{
    entry.setToolNo(tool.toolNo());
    entry.setLength(tool.length());
    entry.setRadius(tool.radius());
    entry.setMeasuredLength(tool.measuredLength());
    entry.setComment(tool.comment());
}

} // namespace

int ToolDatabaseFacade::add_tool(Tool *tool)
{
    if (!tool || !tool->isValid())
        return 0;
    if (!ToolDbEntry::selectByNumber(tool->toolNo(), m_database).isEmpty())
        return 0;
    ToolDbEntry entry;
    copyInto(entry, *tool);
    return ToolDbEntry::save(entry, m_database) != 0 ? 1 : 0;
}

int ToolDatabaseFacade::update_tool(Tool *tool)
{
    if (!tool || !tool->isValid())
        return 0;
    QList<ToolDbEntry> rows = ToolDbEntry::selectByNumber(tool->toolNo(), m_database);
    if (rows.isEmpty())
        return 0;
    ToolDbEntry &entry = rows.first();
    copyInto(entry, *tool);
    return ToolDbEntry::save(entry, m_database) != 0 ? 1 : 0;
}

int ToolDatabaseFacade::delete_tool(int toolDbNo)
{
    const QList<ToolDbEntry> rows = ToolDbEntry::selectByNumber(toolDbNo, m_database);
    if (rows.isEmpty())
        return 0;
    return ToolDbEntry::deleteById(rows.first().id(), m_database) ? 1 : 0;
}
