#pragma once

#include <QObject>
#include <QUuid>

class CommandBinding;
class Macro;

namespace executivenode {

class PinAction;

// The drive of an executive node's vertical axis: a stepper axis, or a
// pneumatic cylinder switched by one control output through two macros that
// command bindings run. The bindings and macros belong to their managers,
// which replace every object at a reload; the driver keeps only their uuids
// and looks them up at each use, so it never reads a deleted one.
class ToolDriver : public QObject
{
    Q_OBJECT
public:
    enum Type : int { NoType = 0, Pneumatic = 1, Stepper = 2 };

    ~ToolDriver() override;

    int type() const { return m_type; }
    bool isPneumatic() const { return m_type == Pneumatic; }
    // "Pneumatic", "Stepper" or "Not set", translated.
    QString typeName() const { return typeName(m_type); }
    static QString typeName(int type);
    // The type of an untranslated name, exact case; NoType for any other.
    static int typeFromName(const QString &name);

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

    // Held by the application's macro manager under the uuid the driver was
    // given, or null.
    Macro *activationMacro() const;
    void setActivationMacro(Macro *macro);
    Macro *deactivationMacro() const;
    void setDeactivationMacro(Macro *macro);

protected:
    ToolDriver(Type type, QObject *parent);

private:
    Type m_type;
    QString m_pin;
    PinAction *m_activationAction;
    PinAction *m_deactivationAction;
    QUuid m_activationBinding;
    QUuid m_deactivationBinding;
    QUuid m_activationMacro;
    QUuid m_deactivationMacro;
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
