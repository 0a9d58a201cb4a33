#pragma once

#include "gcode/programs/program.h"

#include <QString>

// Runs one stored macro, named by the text of its uuid (with braces). Each
// start takes the macro's script as it is then; a macro that is not stored
// runs nothing and the run ends at once.
class MacroProgram : public Program
{
    Q_OBJECT
public:
    explicit MacroProgram(QObject *parent = nullptr);
    explicit MacroProgram(const QString &macroId);
    ~MacroProgram() override;

    QString macroId() const { return m_macroId; }
    void setMacroId(const QString &macroId) { m_macroId = macroId; }

protected:
    void createExecutors(ExecutionContext *context) override;

private:
    QString m_macroId;
};
