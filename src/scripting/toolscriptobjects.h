#pragma once

#include <QObject>
#include <QString>

class SettingsBase;

// A tool record as a macro holds it: a detached copy whose fields change
// nothing stored until the tool database adds or updates it.
class Tool : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int tool_no MEMBER m_toolNo)
    Q_PROPERTY(double radius MEMBER m_radius)
    Q_PROPERTY(double length MEMBER m_length)
    Q_PROPERTY(double measured_length MEMBER m_measuredLength)
    Q_PROPERTY(QString comment MEMBER m_comment)
public:
    using QObject::QObject;

    int toolNo() const { return m_toolNo; }
    void setToolNo(int number) { m_toolNo = number; }
    double radius() const { return m_radius; }
    void setRadius(double radius) { m_radius = radius; }
    double length() const { return m_length; }
    void setLength(double length) { m_length = length; }
    double measuredLength() const { return m_measuredLength; }
    void setMeasuredLength(double length) { m_measuredLength = length; }
    QString comment() const { return m_comment; }
    void setComment(const QString &comment) { m_comment = comment; }

    // A number above 0, a radius and a length of at least 0 and a measured
    // length that is a number.
    bool isValid() const;

private:
    int m_toolNo = 0;
    double m_radius = 0.0;
    double m_length = 0.0;
    double m_measuredLength = 0.0;
    QString m_comment;
};

// `$.tool_database`: the table "tool_database" of every controller. Several
// rows may share a tool number; every method uses the first by id. The tools
// it hands out are its children, freed when the macro's run ends.
class ToolDatabaseFacade : public QObject
{
    Q_OBJECT
public:
    // database null: the application's.
    explicit ToolDatabaseFacade(QObject *parent = nullptr, SettingsBase *database = nullptr);

    // Null when no row has the number.
    Q_INVOKABLE Tool *get_tool(int toolDbNo);
    // Null for a number of 0 or less, a negative radius or length, or a size
    // that is not a number; nothing is stored.
    Q_INVOKABLE Tool *create_tool(
        int toolNo, double radius, double length, double measuredLength, const QString &comment);
    // 1 when a new row was written; 0 for null, a tool create_tool would
    // refuse, a number already in the table or a failed write.
    Q_INVOKABLE int add_tool(Tool *tool);
    // 1 when the first row with the tool's number took its values; 0 for
    // null, a tool create_tool would refuse, an unknown number or a failed
    // write.
    Q_INVOKABLE int update_tool(Tool *tool);
    // 1 when the first row with the number was deleted.
    Q_INVOKABLE int delete_tool(int toolDbNo);

private:
    SettingsBase *m_database;
};
