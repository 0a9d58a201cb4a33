#pragma once

#include <QObject>

namespace controller {

// The kinds of tool head the system knows, with the titles shown to the
// operator and the keys the settings store them under.
class Tool : public QObject
{
    Q_OBJECT

public:
    enum ToolType : int {
        Milling = 0,
        Laser = 1,
        Lathe = 2,
        TangentialBlade = 3,
        Plasma = 4,
        None = 5
    };
    Q_ENUM(ToolType)

    explicit Tool(QObject *parent = nullptr);
    Tool(ToolType type, QObject *parent = nullptr);

    ToolType type() const { return m_type; }
    void setType(ToolType type) { m_type = type; }

    // "not set" for None and for anything that is not a type.
    static QString toolTypeTitle(ToolType type);
    // None when the title is not one of the translated titles.
    static ToolType fromTitle(const QString &title);
    // None for any number outside 0..5.
    static ToolType toToolType(int value);
    // The enumerator's own name ("Laser"), as log lines give it; "?" for
    // anything that is not a type.
    static const char *enumeratorName(ToolType type);
    // The settings key; "not set" for None and for anything that is not a type.
    static QString toolTypeName(ToolType type);
    // Milling, not None, when the key is unknown: stored settings always name
    // a usable tool.
    static ToolType fromName(const QString &name);

private:
    ToolType m_type = Milling;
};

} // namespace controller
