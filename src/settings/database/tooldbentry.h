#pragma once

#include <QList>
#include <QString>

class SettingsBase;

// One tool of the machine-wide tool database (table tool_database): its
// number, length, radius and measured length in millimetres, and a comment.
//
// The static operations are the table's store. Each takes the database last,
// null meaning the application's; a failed statement is logged and gives an
// empty result, false or 0.
class ToolDbEntry
{
public:
    ToolDbEntry() = default;
    ToolDbEntry(int id, int toolNo, double length, double radius, double measuredLength,
        const QString &comment);

    // The row; 0 while the entry has none.
    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    int toolNo() const { return m_toolNo; }
    void setToolNo(int number) { m_toolNo = number; }
    double length() const { return m_length; }
    void setLength(double length) { m_length = length; }
    double radius() const { return m_radius; }
    void setRadius(double radius) { m_radius = radius; }
    double measuredLength() const { return m_measuredLength; }
    void setMeasuredLength(double length) { m_measuredLength = length; }
    QString comment() const { return m_comment; }
    void setComment(const QString &comment) { m_comment = comment; }

    // Every row, in the database's order.
    static QList<ToolDbEntry> selectAll(SettingsBase *database = nullptr);
    // The rows with that tool number, lowest id first.
    static QList<ToolDbEntry> selectByNumber(int number, SettingsBase *database = nullptr);
    // Fills the entry from the row with the id; false, the entry untouched,
    // when there is none.
    static bool selectById(int id, ToolDbEntry &entry, SettingsBase *database = nullptr);
    // The tool numbers in use, ascending, each once.
    static QList<int> selectNumbers(SettingsBase *database = nullptr);
    // The new row's id, 0 when nothing was inserted; the entry's own id is
    // not looked at.
    static int insert(const ToolDbEntry &entry, SettingsBase *database = nullptr);
    // Writes the row with the entry's id, then gives every holder carrying the
    // tool its measured length. False when a statement failed or no row has
    // the id.
    static bool update(const ToolDbEntry &entry, SettingsBase *database = nullptr);
    // Updates a stored entry (1 when written) or inserts a new one (its new
    // id); 0 when nothing was written.
    static int save(const ToolDbEntry &entry, SettingsBase *database = nullptr);
    // Empties the holders carrying the tool, then deletes it. False when a
    // statement failed (nothing is deleted when the holders could not be
    // emptied) or no row has the id.
    static bool deleteById(int id, SettingsBase *database = nullptr);
    static bool remove(const ToolDbEntry &entry, SettingsBase *database = nullptr);
    // Empties every holder, then deletes every tool; the holder rows stay and
    // ids keep rising. False when a statement failed.
    static bool deleteAll(SettingsBase *database = nullptr);

private:
    int m_id = 0;
    int m_toolNo = 0;
    double m_length = 0.0;
    double m_radius = 0.0;
    double m_measuredLength = 0.0;
    QString m_comment;
};
