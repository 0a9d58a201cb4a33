#pragma once

#include "controller/status/iostate.h"
#include "databasescriptprovider.h"
#include "extboardscript.h"
#include "filescriptobjects.h"
#include "gcode/programs/coordinates.h"
#include "gcode/programs/parserstate.h"
#include "machine/realtimecommand.h"
#include "machine/state.h"
#include "toolscriptobjects.h"
#include "user.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>

class AExecutiveNodesList;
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
    Q_PROPERTY(ExtBoardScript *ext READ ext)
    Q_PROPERTY(FileFactory *file READ file)
    Q_PROPERTY(ToolDatabaseFacade *tool_database READ toolDatabase)
    Q_PROPERTY(DatabaseScriptProvider *dbtable READ dbtable)
    Q_PROPERTY(User *user READ user)
public:
    enum class SendMode { SYNC = 0, ASYNC = 1 };
    Q_ENUM(SendMode)

    // Makers of the objects whose classes stand above the script host: the
    // task list (`tasklist`) and the executive nodes (`executors`). Each
    // gets the root object, which becomes the parent of what it makes; an
    // unset maker leaves its property null.
    struct ObjectMakers
    {
        std::function<QObject *(LocalScriptVars *root)> taskList;
        std::function<AExecutiveNodesList *(LocalScriptVars *root)> nodes;
    };
    // For every root object made from now on.
    static void setObjectMakers(const ObjectMakers &makers);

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
    QVariantList executors() const;
    int currentExecutor() const;
    QObject *tasklist() const { return m_taskList; }
    RealTimeCommand *rt() const { return m_rt; }
    State *state() const { return m_state; }
    StateOutputs *outputs() const { return m_outputs; }
    ExtBoardScript *ext() const { return m_ext; }
    FileFactory *file() const { return m_files; }
    ToolDatabaseFacade *toolDatabase() const { return m_toolDatabase; }
    DatabaseScriptProvider *dbtable() const { return m_tables; }
    User *user() const { return m_user; }

    // The execution context of the run that made the object; null for a
    // context of another kind.
    ProgramExecutionContext *context() const { return m_context; }
    // The script executor that made the object.
    QObject *executor() const { return m_executor; }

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
    QObject *m_taskList = nullptr;
    controller::config::ConfigProperties *m_params = nullptr;
    QString m_applicationName;
    AExecutiveNodesList *m_nodes = nullptr;
    RealTimeCommand *m_rt = nullptr;
    State *m_state = nullptr;
    StateOutputs *m_outputs = nullptr;
    Coordinates m_wc;
    Coordinates m_mc;
    ExtBoardScript *m_ext = nullptr;
    FileFactory *m_files = nullptr;
    ToolDatabaseFacade *m_toolDatabase = nullptr;
    DatabaseScriptProvider *m_tables = nullptr;
    User *m_user = nullptr;
};
