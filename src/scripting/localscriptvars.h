#pragma once

#include "controller/status/iostate.h"
#include "gcode/programs/coordinates.h"
#include "gcode/programs/parserstate.h"
#include "machine/realtimecommand.h"
#include "machine/state.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

class MainSettings;
class ProgramExecutionContext;
class ScriptVars;

namespace controller {
class Controller;
namespace config {
class ConfigProperties;
}
} // namespace controller

// The global `$` of a macro run: what a script reads of the controller and
// the shared script variables, the dialogs it may show and the commands it
// sends. Every name below is part of the contract with stored macros. The
// executor that makes it is its parent and listens to its three signals.
//
// Needs a running executor whose context is a ProgramExecutionContext;
// parts that context lacks read null. GUI thread only.
class LocalScriptVars : public QObject
{
    Q_OBJECT
    Q_PROPERTY(controller::config::ConfigProperties *params READ params)
    Q_PROPERTY(controller::InputsState *inputs READ inputs)
    Q_PROPERTY(Coordinates *wc READ wc)
    Q_PROPERTY(Coordinates *mc READ mc)
    Q_PROPERTY(Coordinates *prb READ prb)
    Q_PROPERTY(ParserState *gc READ gc)
    Q_PROPERTY(int tc READ tc)
    Q_PROPERTY(int tn READ tn)
    Q_PROPERTY(int status READ status)
    Q_PROPERTY(QVariantList executors READ executors)
    Q_PROPERTY(int current_executor READ currentExecutor)
    Q_PROPERTY(QObject *tasklist READ tasklist)
    Q_PROPERTY(RealTimeCommand *rt READ rt)
    Q_PROPERTY(State *state READ state)
    Q_PROPERTY(StateOutputs *outputs READ outputs)
    Q_PROPERTY(QObject *ext READ ext)
    Q_PROPERTY(QObject *file READ file)
    Q_PROPERTY(QObject *tool_database READ toolDatabase)
    Q_PROPERTY(QObject *dbtable READ dbtable)
    Q_PROPERTY(QObject *user READ user)
public:
    enum class SendMode { SYNC = 0, ASYNC = 1 };
    Q_ENUM(SendMode)

    LocalScriptVars(ScriptVars *scriptVars, QObject *executor);
    ~LocalScriptVars() override;

    controller::config::ConfigProperties *params() const { return m_params; }
    controller::InputsState *inputs() const;
    Coordinates *wc() { return &m_wc; }
    Coordinates *mc() { return &m_mc; }
    Coordinates *prb() const;
    ParserState *gc() const;
    int tc() const;
    int tn() const;
    int status() const;
    QVariantList executors() const { return {}; }
    int currentExecutor() const { return -1; }
    QObject *tasklist() const { return nullptr; }
    RealTimeCommand *rt() const { return m_rt; }
    State *state() const { return m_state; }
    StateOutputs *outputs() const { return m_outputs; }
    QObject *ext() const { return nullptr; }
    QObject *file() const { return nullptr; }
    QObject *toolDatabase() const { return nullptr; }
    QObject *dbtable() const { return nullptr; }
    QObject *user() const { return nullptr; }

    // Straight into the controller's send queue, with the executor as the
    // command's context: no wait, not through the executor's own lines.
    void sendDirect(const QString &text);

public Q_SLOTS:
    void savevar(const QString &name, const QVariant &value);
    QVariant readvar(const QString &name);
    void debug(const QString &message, const QString &category = QString());
    void message(const QString &message);
    void message(const QStringList &message);
    QStringList input(const QString &message, const QStringList &parameters,
        const QStringList &defaults = QStringList());
    void wait();
    void gotosafe();
    void hold();
    void unhold();

Q_SIGNALS:
    void send(const QString &command, int mode = 0);
    void retval(const QString &value = QString());
    void exit(const QString &value = QString());

private:
    void refreshMachineCoordinates();
    void refreshWorkCoordinates();

    QObject *m_executor;
    ProgramExecutionContext *m_context = nullptr;
    MainSettings *m_settings = nullptr;
    ScriptVars *m_scriptVars;
    QPointer<controller::Controller> m_controller;
    controller::config::ConfigProperties *m_params = nullptr;
    QString m_applicationName;
    RealTimeCommand *m_rt = nullptr;
    State *m_state = nullptr;
    StateOutputs *m_outputs = nullptr;
    Coordinates m_wc;
    Coordinates m_mc;
};
