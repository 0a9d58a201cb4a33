/*
 * Builds the objects behind a macro's `$` from the executor's context, then answers the script
 * through them. The constructor creates only the parts whose controller pieces exist, so getters
 * return null or a neutral value for the rest. Machine and work coordinates are cached and
 * refreshed by controller signals, while the status, the inputs and the shared variables are
 * fetched at each read. Commands leave by two ways: text through the send queue, and hold or
 * resume through the real-time object. Object makers must be set before a root object is
 * constructed, as they are consulted only then.
 */
#include "localscriptvars.h"

#include "aexecutivenodeslist.h"
#include "databasescriptprovider.h"
#include "extboardscript.h"
#include "filescriptobjects.h"
#include "toolscriptobjects.h"
#include "user.h"

#include "controller/config/configproperties.h"
#include "controller/controller.h"
#include "controller/executors/programexecutor.h"
#include "controller/isendqueue.h"
#include "controller/status/cncstatus.h"
#include "controller/workposition.h"
#include "gcode/programs/programexecutioncontext.h"
#include "scriptvars.h"
#include "settings/mainsettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A parameter "file:Drill map" is labelled "Drill map:" and gets a browse button beside its field.
const QLatin1String fileParameterPrefix("file:");

// Folds a missing controller and a missing status into one null, so callers need a single test.
controller::CncStatus *statusOf(const controller::Controller *cnc)
{
    return cnc ? cnc->status.object() : nullptr;
}

LocalScriptVars::ObjectMakers &objectMakers()
{
    // Created on first use, so makers can be set at any point of start-up.
    static LocalScriptVars::ObjectMakers makers;
    return makers;
}

} // namespace

LocalScriptVars::LocalScriptVars(ScriptVars *scriptVars, QObject *executor)
    : QObject(executor)
    , m_executor(executor)
    , m_scriptVars(scriptVars)
{
    // For another kind of executor or context, m_context stays null, and with it the settings and
    // the controller.
    if (auto *program = dynamic_cast<ProgramExecutor *>(executor))
        m_context = qobject_cast<ProgramExecutionContext *>(program->context());
    if (m_context) {
        m_settings = m_context->entry<MainSettings>();
        // Held in a QPointer, which turns null if the controller is destroyed during the run.
        // Later methods therefore test it again.
        m_controller = m_context->controller();
    }
    controller::Controller *cnc = m_controller.data();
    controller::CncStatus *status = statusOf(cnc);
    const ObjectMakers &makers = objectMakers();

    // The makers receive a partly built root: the context and the controller are set, but rt,
    // state and file are still null.
    if (makers.taskList)
        m_taskList = makers.taskList(this);
    if (cnc && cnc->config.object())
        m_params = new controller::config::ConfigProperties(cnc->config.object(), this);
    m_applicationName = QCoreApplication::applicationName();
    if (makers.nodes)
        m_nodes = makers.nodes(this);
    if (cnc && cnc->connection.object())
        m_rt = new RealTimeCommand(cnc, this);
    if (status) {
        m_state = new State(status, this);
        m_outputs = new StateOutputs(status->outputs(), this);
        connect(status, &controller::CncStatus::machinePosChanged, this,
            &LocalScriptVars::refreshMachineCoordinates);
    }
    if (cnc && cnc->workPosition.object())
        connect(cnc->workPosition.object(), &controller::WorkPosition::changed, this,
            &LocalScriptVars::refreshWorkCoordinates);
    // These four need nothing from the controller, so they exist even in a run without one.
    m_files = new FileFactory(this);
    m_toolDatabase = new ToolDatabaseFacade(this);
    m_tables = new DatabaseScriptProvider(this);
    m_user = new User(this);
    // The signals connected above report later changes only, so the starting positions are read
    // here.
    refreshMachineCoordinates();
    refreshWorkCoordinates();
    // A non-null status implies a non-null cnc, because statusOf returns null without a
    // controller. That is why cnc is used here untested.
    if (status && cnc->connection.object())
        m_ext = new ExtBoardScript(
            status->extBoardOutputs(), status->extBoardInputs(), cnc->connection.object(), this);
    // Scripts receive these objects and hand tools back.
    qRegisterMetaType<FileObj *>("FileObj*");
    qRegisterMetaType<Tool *>("Tool*");
}

// Replaces the whole set at once: a maker left unset in the argument is unset from then on.
void LocalScriptVars::setObjectMakers(const ObjectMakers &makers) { objectMakers() = makers; }

QVariantList LocalScriptVars::executors() const
{
    return m_nodes ? m_nodes->entries() : QVariantList();
}

// -1 means there is no node list, for which executors() gives an empty list.
int LocalScriptVars::currentExecutor() const { return m_nodes ? m_nodes->activeIndex() : -1; }

LocalScriptVars::~LocalScriptVars() = default;

controller::InputsState *LocalScriptVars::inputs() const
{
    controller::CncStatus *status = statusOf(m_controller);
    return status ? status->inputs() : nullptr;
}

Coordinates *LocalScriptVars::prb() const
{
    // Unlike wc and mc, this object comes from the shared script variables and is not cached here.
    return m_scriptVars ? m_scriptVars->probeCoordinates() : nullptr;
}

ParserState *LocalScriptVars::gc() const
{
    return m_scriptVars ? m_scriptVars->parserState() : nullptr;
}

// 0 is also the answer when there are no shared variables.
int LocalScriptVars::tc() const { return m_scriptVars ? m_scriptVars->toolNumber() : 0; }

int LocalScriptVars::tn() const { return m_scriptVars ? m_scriptVars->nextToolNumber() : 0; }

int LocalScriptVars::status() const
{
    controller::CncStatus *status = statusOf(m_controller);
    return status ? int(status->status()) : int(controller::DeviceStatus::UNKNOWN);
}

void LocalScriptVars::refreshMachineCoordinates()
{
    // The values are assigned into the same object, so a script that kept `$.mc` sees the new
    // position. If the status is gone, the last values remain.
    if (controller::CncStatus *status = statusOf(m_controller))
        m_mc.assign(Coordinates(status->machinePos()));
}

void LocalScriptVars::refreshWorkCoordinates()
{
    if (m_controller && m_controller->workPosition.object())
        m_wc.assign(Coordinates(m_controller->workPosition.object()->position()));
}

void LocalScriptVars::sendDirect(const QString &text)
{
    auto *program = dynamic_cast<ProgramExecutor *>(m_executor);
    controller::ISendQueue *queue = m_controller ? m_controller->sendQueue.object() : nullptr;
    // Without a program executor or a queue the text is dropped and the script is not told.
    if (!program || !queue)
        return;
    // The command takes a shared pointer to the executor, so the executor must itself be owned by
    // one.
    queue->push(controller::command::Command::create(text, program->sharedFromThis()));
}

void LocalScriptVars::savevar(const QString &name, const QVariant &value)
{
    if (m_scriptVars)
        m_scriptVars->setVar(name, value);
}

QVariant LocalScriptVars::readvar(const QString &name)
{
    // An invalid QVariant stands for missing shared variables.
    return m_scriptVars ? m_scriptVars->var(name) : QVariant();
}

void LocalScriptVars::debug(const QString &message, const QString &category)
{
    // One substitution pass: a "%1" inside the message stays as it is.
    const QString text = QStringLiteral("[%1] %2").arg(
        category.isEmpty() ? QStringLiteral("macro") : category, message);
    // noquote stops QDebug from wrapping and escaping the string. debug("hi") prints [macro] hi.
    qDebug().noquote() << text;
}

void LocalScriptVars::message(const QString &message)
{
    QMessageBox box(QMessageBox::Information, m_applicationName, message, QMessageBox::Ok);
    // The label is found by the name Qt gives it internally. If that lookup fails, the box still
    // opens, only without selectable text.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Blocks the calling script until the box is closed.
    box.exec();
}

void LocalScriptVars::message(const QStringList &message)
{
    // The parameter hides the method's name, so this-> is required to reach the overload for a
    // single string.
    this->message(message.join(QLatin1Char('\n')));
}

QStringList LocalScriptVars::input(
    const QString &message, const QStringList &parameters, const QStringList &defaults)
{
    QDialog dialog;
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(11, 11, 11, 11);
    layout->setSpacing(11);
    layout->addWidget(new QLabel(message.isEmpty() ? tr("Enter parameter values") : message));
    auto *grid = new QGridLayout;
    layout->addLayout(grid);

    QList<QLineEdit *> edits;
    for (int row = 0; row < parameters.size(); ++row) {
        const QString &parameter = parameters.at(row);
        const bool isFile = parameter.startsWith(fileParameterPrefix);
        const QString name = isFile ? parameter.mid(fileParameterPrefix.size()) : parameter;
        // Defaults are matched by position. With three parameters and one default, the second and
        // third fields start empty.
        const QString initial = row < defaults.size() ? defaults.at(row) : QString();
        grid->addWidget(new QLabel(name + QLatin1Char(':')), row, 0);
        auto *edit = new QLineEdit(initial, &dialog);
        grid->addWidget(edit, row, 1);
        edits << edit;
        if (!isFile)
            continue;
        auto *browse = new QPushButton(tr("..."), &dialog);
        browse->setFixedHeight(edit->height());
        QString folder;
        // An existing file opens the chooser in its directory, so "/work/part.nc" gives "/work",
        // and an existing directory is used as it is. For anything else the folder stays empty and
        // the chooser picks its own start. The folder is fixed here and does not follow later
        // typing.
        if (!initial.isEmpty()) {
            const QFileInfo info(initial);
            if (info.isFile())
                folder = info.absolutePath();
            else if (info.isDir())
                folder = initial;
        }
        grid->addWidget(browse, row, 2);
        connect(browse, &QPushButton::clicked, &dialog, [&dialog, edit, folder] {
            const QString chosen = QFileDialog::getOpenFileName(
                &dialog, tr("Select File"), folder, tr("All Files (*)"));
            // A cancelled chooser returns an empty name, and the field then keeps its text.
            if (!chosen.isEmpty())
                edit->setText(chosen);
        });
    }
    // first() must not be called on an empty list, which is what a call without parameters leaves.
    if (!edits.isEmpty())
        edits.first()->selectAll();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.setWindowTitle(m_applicationName);
    // The labels and the button box had no parent so far. This makes them children of the dialog,
    // which deletes them when it goes out of scope.
    dialog.setLayout(layout);
    dialog.setFixedHeight(dialog.sizeHint().height());

    // Cancel gives an empty list, while OK gives one text per parameter in the given order, even
    // for blank fields. A script that asked for at least one value can tell them apart by length.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    QStringList texts;
    for (const QLineEdit *edit : qAsConst(edits))
        texts << edit->text();
    return texts;
}

// Handles the events pending now and returns without sleeping, so a script has to loop on it to
// wait for a condition. Slots and timers may run inside the call.
void LocalScriptVars::wait() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void LocalScriptVars::gotosafe()
{
    if (!m_settings)
        return;
    // The commands are queued in their stored order, without waiting for one to finish before
    // queuing the next.
    for (const QString &command : m_settings->safePositionCommands())
        sendDirect(command);
}

void LocalScriptVars::hold()
{
    // There is no real-time object without a connection, and the call then does nothing.
    if (m_rt)
        m_rt->hold();
}

void LocalScriptVars::unhold()
{
    if (m_rt)
        m_rt->start();
}
