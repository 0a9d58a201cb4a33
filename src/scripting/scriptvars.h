#pragma once

#include "gcode/programs/coordinates.h"
#include "gcode/programs/parserstate.h"

#include <QObject>
#include <QString>
#include <QVariant>

// The variables that scripts share ($.savevar, $.readvar), held as dynamic
// properties of an inner object, and what scripts read of the machine: the
// last probe result, the parser state and the current and next tool. Only
// the variables are stored; the rest starts at 0 with every program start.
class ScriptVars : public QObject
{
    Q_OBJECT
public:
    explicit ScriptVars(QObject *parent = nullptr);
    ~ScriptVars() override;

    ParserState *parserState() { return &m_parserState; }
    Coordinates *probeCoordinates() { return &m_probeCoordinates; }
    void setProbeCoordinates(double x, double y, double z, double a, double b, double c);

    // The tool in the spindle and the one a tool change brings next (the
    // script's tc and tn); 0 until something sets them.
    int toolNumber() const { return m_toolNumber; }
    void setCurrentToolNumber(int number) { m_toolNumber = number; }
    int nextToolNumber() const { return m_nextToolNumber; }
    void setNextToolNumber(int number) { m_nextToolNumber = number; }
    // Both at once, when the spindle's tool is known to have changed.
    void setToolNumber(int number) { m_toolNumber = m_nextToolNumber = number; }

    // An invalid value removes the variable; varChanged follows every call
    // with a name, changed or not. An empty name does nothing.
    void setVar(const QString &name, const QVariant &value);
    // Invalid when there is no such variable.
    QVariant var(const QString &name) const;

Q_SIGNALS:
    void varChanged(const QString &name, const QVariant &value);

private:
    QObject m_vars;
    Coordinates m_probeCoordinates;
    ParserState m_parserState;
    int m_toolNumber = 0;
    int m_nextToolNumber = 0;
};
