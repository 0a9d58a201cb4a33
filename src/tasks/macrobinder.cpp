/*
 * Matches a program line against the expressions of the command bindings and, on a usable match,
 * returns a nested executor already fed with the joined macro scripts. An empty result means that
 * this binder leaves the line as it is. setContext has to come first for a tool number to reach
 * the script variables.
 */
#include "macrobinder.h"

#include "gcode/programs/programexecutioncontext.h"
#include "macroexecutor.h"
#include "scripting/macromanager.h"
#include "scripting/scriptvars.h"
#include "services/commandbindingmanager.h"
#include "settings/database/commandbinding.h"
#include "settings/records/macroaction.h"
#include "util/gcodetext.h"

#include <QRegExp>

MacroBinder::MacroBinder(BindableExecutor *executor)
    : Binder(executor)
{ }

MacroBinder::~MacroBinder() = default;

void MacroBinder::setContext(ControllerExecutionContext *context)
{
    m_scriptVars = ProgramExecutionContext::entry<ScriptVars>(context);
}

ProgramExecutor::SPtr MacroBinder::bindExecutor(const QString &line)
{
    const CommandBindingManager *bindings = CommandBindingManager::instance();
    const MacroManager *macros = macroManager();
    if (!bindings || !macros)
        return {};
    const QMap<QUuid, QRegExp *> &expressions = bindings->regExps();
    for (auto it = expressions.constBegin(); it != expressions.constEnd(); ++it) {
        // Finds a match at any position in the line, unless the expression itself is anchored.
        if (it.value()->indexIn(line, 0) == -1)
            continue;
        const CommandBinding *binding = bindings->bindingByUuid(it.key());
        if (!binding || !binding->isEnabled())
            continue;
        QStringList scripts;
        for (const QUuid &id : binding->macros()) {
            // A binding may still list a macro that is no longer stored; it is passed over and the
            // others still run.
            if (!macros->contains(id))
                continue;
            const QString script = macros->macro(id)->script().trimmed();
            if (!script.isEmpty())
                scripts << script;
        }
        const QString text = scripts.join(QLatin1Char('\n'));
        if (text.isEmpty())
            continue;
        auto nested = SharedPtrDelayedDelete::makeShared<MacroExecutor>(executor());
        nested->feedFromText(text);
        // Set only once a binding has won, so a line that is not replaced leaves the next tool
        // number unchanged.
        if (const std::optional<int> tool = extractToolNumber(line.toUpper()); tool && m_scriptVars)
            m_scriptVars->setNextToolNumber(*tool);
        return nested;
    }
    return {};
}
