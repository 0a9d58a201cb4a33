#pragma once

#include <QList>
#include <QString>

class SettingsBase;

// One tool of the tool database (table tool_database): its number, length,
// radius and measured length in millimetres, and a comment.
class ToolDbEntry
{
public:
    ToolDbEntry() = default;

    // The row; 0 while the entry has none.
    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    int toolDbNo() const { return m_toolDbNo; }
    void setToolDbNo(int number) { m_toolDbNo = number; }
    double length() const { return m_length; }
    void setLength(double length) { m_length = length; }
    double radius() const { return m_radius; }
    void setRadius(double radius) { m_radius = radius; }
    double measuredLength() const { return m_measuredLength; }
    void setMeasuredLength(double length) { m_measuredLength = length; }
    QString comment() const { return m_comment; }
    void setComment(const QString &comment) { m_comment = comment; }

    // The rows with that tool number, by id; empty when there is none. The
    // database defaults to the application's.
    static QList<ToolDbEntry> selectByNumber(int number, SettingsBase *database = nullptr);
    // Inserts an entry without an id, which then takes the new row's id, or
    // updates the row with its id. False when the statement failed or wrote
    // no row.
    bool save(SettingsBase *database = nullptr);
    // False when the statement failed or no row has the id.
    static bool deleteById(int id, SettingsBase *database = nullptr);

private:
    int m_id = 0;
    int m_toolDbNo = 0;
    double m_length = 0.0;
    double m_radius = 0.0;
    double m_measuredLength = 0.0;
    QString m_comment;
};
