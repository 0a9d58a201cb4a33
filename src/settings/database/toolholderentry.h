#pragma once

#include <QList>
#include <QString>

class SettingsBase;

// One place in the magazine of a controller's automatic tool changer (table
// tool_holders), with copies of the tool database row of the tool it holds.
// The first nine fields are the holder's own and the only ones written; the
// last five come from the linked tool (0 and "" for an empty holder).
//
// The static operations are the table's store. Each takes the database last,
// null meaning the application's; a failed statement is logged and gives an
// empty result, false or 0.
class ToolHolderEntry
{
public:
    ToolHolderEntry() = default;
    ToolHolderEntry(int id, int controllerId, int holderNo, int toolDbId, double positionX,
        double positionY, double positionZ, double positionRotary, double measuredLength,
        double length, double radius, double dbMeasuredLength, const QString &comment,
        int toolDbNo);

    // The row; 0 while the holder has none.
    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    int controllerId() const { return m_controllerId; }
    void setControllerId(int id) { m_controllerId = id; }
    // 1 for the first place.
    int holderNo() const { return m_holderNo; }
    void setHolderNo(int number) { m_holderNo = number; }
    // The tool_database row of the tool held; 0 for an empty holder.
    int toolDbId() const { return m_toolDbId; }
    void setToolDbId(int id) { m_toolDbId = id; }
    double positionX() const { return m_positionX; }
    void setPositionX(double value) { m_positionX = value; }
    double positionY() const { return m_positionY; }
    void setPositionY(double value) { m_positionY = value; }
    double positionZ() const { return m_positionZ; }
    void setPositionZ(double value) { m_positionZ = value; }
    double positionRotary() const { return m_positionRotary; }
    void setPositionRotary(double value) { m_positionRotary = value; }
    double measuredLength() const { return m_measuredLength; }
    void setMeasuredLength(double length) { m_measuredLength = length; }
    double length() const { return m_length; }
    void setLength(double length) { m_length = length; }
    double radius() const { return m_radius; }
    void setRadius(double radius) { m_radius = radius; }
    double dbMeasuredLength() const { return m_dbMeasuredLength; }
    void setDbMeasuredLength(double length) { m_dbMeasuredLength = length; }
    QString comment() const { return m_comment; }
    void setComment(const QString &comment) { m_comment = comment; }
    int toolDbNo() const { return m_toolDbNo; }
    void setToolDbNo(int number) { m_toolDbNo = number; }

    // Holders of every controller, by holder number.
    static QList<ToolHolderEntry> selectAll(SettingsBase *database = nullptr);
    static QList<ToolHolderEntry> selectByController(
        int controllerId, SettingsBase *database = nullptr);
    // Stores the entry's number, or for an entry numbered 0 the number after
    // the controller's stored holders; a holder carrying a tool gives the tool
    // its measured length first. The new row's id, 0 when nothing was
    // inserted.
    static int insert(const ToolHolderEntry &entry, SettingsBase *database = nullptr);
    // Writes the row with the entry's id and the tool's measured length as
    // insert does. False when a statement failed or no row has the id.
    static bool update(const ToolHolderEntry &entry, SettingsBase *database = nullptr);
    // Updates a stored entry (1 when written) or inserts a new one (its new
    // id); 0 when nothing was written.
    static int save(const ToolHolderEntry &entry, SettingsBase *database = nullptr);
    // These delete and update operations give false when the statement
    // failed; a row that is gone already is no failure.
    static bool deleteById(int id, SettingsBase *database = nullptr);
    static bool remove(const ToolHolderEntry &entry, SettingsBase *database = nullptr);
    static bool deleteByController(int controllerId, SettingsBase *database = nullptr);
    static void deleteAll(SettingsBase *database = nullptr);
    // The links the tool database keeps right when it deletes or saves tools.
    static bool clearToolLink(int toolDbId, SettingsBase *database = nullptr);
    static bool clearAllToolLinks(SettingsBase *database = nullptr);
    static bool isToolUsed(int toolDbId, SettingsBase *database = nullptr);
    static bool updateMeasuredLength(
        int toolDbId, double measuredLength, SettingsBase *database = nullptr);

private:
    int m_id = 0;
    int m_controllerId = 0;
    int m_holderNo = 0;
    int m_toolDbId = 0;
    double m_positionX = 0.0;
    double m_positionY = 0.0;
    double m_positionZ = 0.0;
    double m_positionRotary = 0.0;
    double m_measuredLength = 0.0;
    double m_length = 0.0;
    double m_radius = 0.0;
    double m_dbMeasuredLength = 0.0;
    QString m_comment;
    int m_toolDbNo = 0;
};
