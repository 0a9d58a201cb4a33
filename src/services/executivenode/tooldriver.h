#pragma once

#include "machine/macro.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

class CommandBinding;

namespace executivenode {

class PinAction;

// The drive of an executive node's vertical axis: a stepper axis, or a
// pneumatic cylinder switched by one control output through two macros that
// command bindings run. The bindings and macros belong to their managers; the
// driver only names them, so a reload of either manager leaves it no
// dangling pointer.
class ToolDriver : public QObject
{
    Q_OBJECT
public:
    enum Type : int { NoType = 0, Pneumatic = 1, Stepper = 2 };

    ~ToolDriver() override;

    int type() const { return m_type; }
    // "Pneumatic", "Stepper" or "Not set".
    static QString typeTitle(int type);

    // The control output, such as "O2".
    QString pin() const { return m_pin; }
    void setPin(const QString &pin) { m_pin = pin; }

    PinAction *activationAction() const { return m_activationAction; }
    PinAction *deactivationAction() const { return m_deactivationAction; }

    // Held by the application's command-binding manager, or null.
    CommandBinding *activationBinding() const;
    void setActivationBinding(CommandBinding *binding);
    CommandBinding *deactivationBinding() const;
    void setDeactivationBinding(CommandBinding *binding);

    // Null, too, once the macro manager dropped the macro.
    Macro *activationMacro() const { return m_activationMacro; }
    void setActivationMacro(Macro *macro) { m_activationMacro = macro; }
    Macro *deactivationMacro() const { return m_deactivationMacro; }
    void setDeactivationMacro(Macro *macro) { m_deactivationMacro = macro; }

protected:
    ToolDriver(Type type, QObject *parent);

private:
    Type m_type;
    QString m_pin;
    PinAction *m_activationAction;
    PinAction *m_deactivationAction;
    QUuid m_activationBinding;
    QUuid m_deactivationBinding;
    QPointer<Macro> m_activationMacro;
    QPointer<Macro> m_deactivationMacro;
};

class ToolDriverPneumatic : public ToolDriver
{
    Q_OBJECT
public:
    explicit ToolDriverPneumatic(QObject *parent = nullptr);
};

class ToolDriverStepper : public ToolDriver
{
    Q_OBJECT
public:
    explicit ToolDriverStepper(QObject *parent = nullptr);
};

} // namespace executivenode
