#pragma once

#include <QObject>
#include <QStringList>
#include <QVector>

namespace controller {

// The controller's tool table, as its "$#" reply lists it in "[T:" lines.
class CncGrblParams : public QObject
{
    Q_OBJECT

public:
    struct ToolEntry
    {
        ToolEntry(int number, double length, double radius)
            : length(length)
            , radius(radius)
            , number(number)
        { }

        double length;
        double radius;
        int number;
    };

    explicit CncGrblParams(QObject *parent = nullptr);
    ~CncGrblParams() override;

    // Replaces the table by the tool lines of a "$#" reply; other lines are
    // only logged.
    void parse(const QStringList &lines);
    // Null when the index is outside the table.
    const ToolEntry *toolAt(int index) const;
    void clear() { m_tools.clear(); }
    void append(const ToolEntry &entry) { m_tools.append(entry); }
    void dump() const;

private:
    QVector<ToolEntry> m_tools;
};

// Plain floating-point comparison: a NaN never matches.
bool operator==(const CncGrblParams::ToolEntry &a, const CncGrblParams::ToolEntry &b);
bool operator!=(const CncGrblParams::ToolEntry &a, const CncGrblParams::ToolEntry &b);

} // namespace controller
