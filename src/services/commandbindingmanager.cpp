/*
 * Holds the bindings in one map by uuid and their compiled expressions in a second map under the
 * same keys. A change to the first map is followed by a rebuild of the whole second one, so
 * pointers taken from regExps do not outlive a change. Loading, saving and removeBindings also go
 * to the database, while addBinding, removeBinding and clearBindings change only what is held in
 * memory.
 */
#include "commandbindingmanager.h"

#include "machine/applicationcontroller.h"
#include "settings/database/commandbinding.h"
#include "settings/database/macrocallssettings.h"

#include <QRegExp>

#include <algorithm>

namespace {

CommandBindingManager *theManager = nullptr;

} // namespace

CommandBindingManager::CommandBindingManager(QObject *parent)
    : QObject(parent)
{
    theManager = this;
}

CommandBindingManager::~CommandBindingManager()
{
    clearBindings();
    if (theManager == this)
        theManager = nullptr;
}

CommandBindingManager *CommandBindingManager::instance() { return theManager; }

void CommandBindingManager::loadBindings()
{
    clearBindings();
    std::vector<std::unique_ptr<CommandBinding>> loaded = MacroCallsSettings().load();
    for (std::unique_ptr<CommandBinding> &binding : loaded) {
        // The map holds raw pointers, so ownership passes to it here. If two rows share a uuid,
        // the later one wins and the earlier object is deleted before its pointer is overwritten.
        CommandBinding *held = binding.release();
        CommandBinding *previous = m_bindings.value(held->uuid());
        delete previous;
        m_bindings.insert(held->uuid(), held);
    }
    rebuildRegExps();
}

void CommandBindingManager::addBinding(CommandBinding *binding)
{
    if (!binding)
        return;
    CommandBinding *previous = m_bindings.value(binding->uuid());
    // Adding the held object again must not delete it; the call then just rebuilds the expressions
    // from the current commands.
    if (previous != binding)
        delete previous;
    m_bindings.insert(binding->uuid(), binding);
    rebuildRegExps();
}

void CommandBindingManager::removeBinding(const QUuid &uuid)
{
    CommandBinding *binding = m_bindings.take(uuid);
    if (!binding)
        return;
    delete binding;
    rebuildRegExps();
}

void CommandBindingManager::removeBindings(const QStringList &uuids)
{
    for (const QString &text : uuids) {
        const QUuid uuid = QUuid::fromString(text);
        const CommandBinding *binding = m_bindings.value(uuid);
        if (!binding)
            continue;
        // The row id is read from the object, so the row has to go before removeBinding deletes
        // that object.
        MacroCallsSettings().remove(binding->id());
        removeBinding(uuid);
    }
}

void CommandBindingManager::saveBindings()
{
    const int controllerId = connectedControllerId();
    for (CommandBinding *binding : qAsConst(m_bindings))
        MacroCallsSettings().save(binding, controllerId);
}

void CommandBindingManager::clearBindings()
{
    // qDeleteAll leaves the dangling pointers in the map. They must be cleared before the rebuild,
    // which reads every binding.
    qDeleteAll(m_bindings);
    m_bindings.clear();
    rebuildRegExps();
}

CommandBinding *CommandBindingManager::bindingByUuid(const QUuid &uuid) const
{
    return m_bindings.value(uuid);
}

CommandBinding *CommandBindingManager::bindingById(int id) const
{
    for (CommandBinding *binding : m_bindings) {
        if (binding->id() == id)
            return binding;
    }
    return nullptr;
}

bool CommandBindingManager::hasCommand(const QString &command) const
{
    // Case counts here, unlike in the expressions: "m6" does not match a binding for "M6".
    return std::any_of(m_bindings.cbegin(), m_bindings.cend(),
        [&command](const CommandBinding *binding) { return binding->command() == command; });
}

QList<CommandBinding *> CommandBindingManager::currentBindings() const
{
    const int controllerId = connectedControllerId();
    QList<CommandBinding *> current;
    for (CommandBinding *binding : m_bindings) {
        if (binding->isCommon() || binding->controllerId() == controllerId)
            current << binding;
    }
    std::sort(current.begin(), current.end(), &CommandBinding::lessByIndex);
    return current;
}

// The command must not be empty, since its first and last characters are read. "M6" starts with a
// letter and ends with a digit, which gives (\b|\d)(M6)(\b|\D). The match may therefore include
// one neighbouring character on each side, while the second capture holds the command alone.
QRegExp CommandBindingManager::commandExpression(const QString &command)
{
    // QChar::isDigit takes every script's decimal digits, as \d does.
    const QString before
        = command.front().isDigit() ? QStringLiteral("\\D") : QStringLiteral("\\d");
    const QString after = command.back().isDigit() ? QStringLiteral("\\D") : QStringLiteral("\\d");
    // The command goes in as it is: bindings may use pattern characters.
    return QRegExp(
        QStringLiteral("(\\b|%1)(%2)(\\b|%3)").arg(before, command, after), Qt::CaseInsensitive);
}

void CommandBindingManager::rebuildRegExps()
{
    clearRegExps();
    for (auto it = m_bindings.cbegin(); it != m_bindings.cend(); ++it) {
        const QString command = it.value()->command();
        // A binding without a command gets no entry, so a lookup in regExps by a held uuid can
        // come back empty.
        if (!command.isEmpty())
            m_regExps.insert(it.key(), new QRegExp(commandExpression(command)));
    }
}

void CommandBindingManager::clearRegExps()
{
    qDeleteAll(m_regExps);
    m_regExps.clear();
}
