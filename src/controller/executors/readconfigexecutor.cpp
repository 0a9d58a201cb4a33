/*
 * Reads the controller's settings with "$$" and hands them on when the executor is released. While
 * the state is READING, a feeding step makes one command, whose end either stores the
 * configuration or arms a delay that leads to the next attempt. Success or too many failures
 * changes the state, so no further command is made and the run can end.
 */
#include "readconfigexecutor.h"

#include "controller/command/configcommand.h"
#include "controller/config/config.h"

#include <QDebug>
#include <QMetaEnum>

using controller::command::Command;
using controller::command::ConfigCommand;
using controller::command::TCommand;

ReadConfigExecutor::ReadConfigExecutor(const controller::command::CommandContext::Ptr &parent)
    : ProgramExecutor(parent)
{
    // The state stays READING while a read is under way, so without this the step that follows
    // each push would make a second "$$".
    setSequential(true);
}

ReadConfigExecutor::~ReadConfigExecutor() = default;

TCommand ReadConfigExecutor::nextCommand()
{
    qDebug() << "[config_prog]"
             << "State:" << QString::fromLatin1(QMetaEnum::fromType<State>().valueToKey(m_state))
             << "( Retries" << m_retries << ")";
    if (m_state != READING)
        return {};
    qDebug() << "Start reading configuration from controller by"
             << "$$";
    auto context
        = SharedPtrDelayedDelete::makeShared<controller::command::InternalContext>(selfPointer());
    const QSharedPointer<ConfigCommand> command
        = SharedPtrDelayedDelete::makeShared<ConfigCommand>(context);
    command->setResponseTimeout(m_responseTimeoutMs);
    ConfigCommand *raw = command.data();
    // Captures the raw pointer: a shared one, kept in the command's own connection, would keep the
    // command alive.
    connect(raw, &Command::done, this, [this, raw] { onConfigReply(raw); });
    connect(raw, &Command::responseTimeout, this, [](const TCommand &timedOut) {
        qDebug() << "[config_prog]"
                 << "Command timeout:" << timedOut->text();
    });
    return command;
}

void ReadConfigExecutor::onConfigReply(Command *command)
{
    auto *reply = static_cast<ConfigCommand *>(command);
    if (!canContinue() || !reply->isOk() || !reply->config()) {
        retry();
        return;
    }
    // An "ok" alone: setting lines without the command's sequence number
    // never reach it, and a read that brought nothing has failed.
    if (reply->config()->values().isEmpty()) {
        if (!m_emptyReadReported) {
            m_emptyReadReported = true;
            qWarning() << "[config_prog]"
                       << "\"$$\" was answered without a setting; reading again";
        }
        retry();
        return;
    }
    delete m_config;
    m_config = reply->config();
    m_config->setParent(this);
    m_state = DONE;
    qDebug() << "[config_prog]"
             << "Config successfully readed";
}

void ReadConfigExecutor::retry()
{
    if (!canContinue())
        return;
    // Counts failed reads: from zero with maxAttempts 3, failures 1 and 2 schedule another read
    // and failure 3 gives up.
    ++m_retries;
    dropCommands(true);
    qDebug() << "[config_prog]"
             << "retry after" << 1 << "sec";
    if (m_retries < maxAttempts) {
        m_state = READING;
        delaySending(m_retryDelayMs);
    } else {
        qDebug() << "[config_prog]"
                 << "Configuration read error! Max attempts acheived: " << maxAttempts - 1;
        m_state = RETRY_EXCEED;
    }
}

void ReadConfigExecutor::release()
{
    // Emitted after failure or abort too. The configuration still belongs to this executor, so a
    // receiver must copy it or take it over before the posted deletion.
    Q_EMIT done(m_config);
    ProgramExecutor::release();
}
