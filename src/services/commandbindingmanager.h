#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QUuid>

class CommandBinding;
class QRegExp;

// The command texts of programs bound to macros: every binding of every
// controller, owned here by uuid, and for each binding with a command the
// expression that finds the command in a program line. The expressions are
// rebuilt after every change of the bindings, so they always match them.
class CommandBindingManager : public QObject
{
    Q_OBJECT
public:
    explicit CommandBindingManager(QObject *parent = nullptr);
    ~CommandBindingManager() override;

    // The one of the application's managers; null when there is none.
    static CommandBindingManager *instance();

    // Takes ownership; a binding held under the same uuid is replaced (and
    // deleted unless it is this very object).
    void addBinding(CommandBinding *binding);
    // Nothing happens for a uuid that no binding has.
    void removeBinding(const QUuid &uuid);
    // Deletes the rows and the objects of the bindings the texts name; texts
    // that name no held binding are skipped.
    void removeBindings(const QStringList &uuids);
    // Every binding, in uuid order, for the connected controller; each then
    // carries its row id.
    void saveBindings();
    void clearBindings();

    CommandBinding *bindingByUuid(const QUuid &uuid) const;
    // The first binding in uuid order with that row id, or null.
    CommandBinding *bindingById(int id) const;
    // Some binding's command equals the text exactly.
    bool hasCommand(const QString &command) const;
    // The common bindings and those of the connected controller, by index.
    QList<CommandBinding *> currentBindings() const;

    const QMap<QUuid, CommandBinding *> &bindings() const { return m_bindings; }
    const QMap<QUuid, QRegExp *> &regExps() const { return m_regExps; }

    // The expression that finds the command in a line, case-insensitive: the
    // command starts at a word boundary or after a digit and ends at one or
    // before a non-digit (so M6 is found in "X10M6", not in "M61").
    static QRegExp commandExpression(const QString &command);

public Q_SLOTS:
    // Replaces everything held by every stored binding of every controller.
    void loadBindings();

private:
    void rebuildRegExps();
    void clearRegExps();

    QMap<QUuid, CommandBinding *> m_bindings;
    QMap<QUuid, QRegExp *> m_regExps;
};
