#pragma once

#include "commandcontext.h"
#include "util/error.h"
#include "util/sharedptrdelayeddelete.h"

#include <QElapsedTimer>
#include <QEnableSharedFromThis>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>
#include <QWeakPointer>

#include <memory>

class QTimer;

namespace controller::connection {
class Connection;
}

namespace controller::command {

class Command;
using TCommand = QSharedPointer<Command>;

// One line, or one real-time byte, for the controller with what happens to
// it: sent, answered, timed out and finally released. Always held in a
// TCommand made by makeShared; done comes exactly once, when the last holder
// lets go, whether the command was sent or not.
class Command : public SharedPtrDelayedDelete, public QEnableSharedFromThis<Command>
{
    Q_OBJECT
public:
    // A text line: upper-cased, sent as Latin-1 followed by "\r".
    Command(const QString &text, const CommandContext::Ptr &context);
    // A single byte sent as it is; the text only names it for display.
    Command(char byte, const QString &text, const CommandContext::Ptr &context);
    ~Command() override;

    static TCommand create(const QString &text, const CommandContext::Ptr &context = {});

    const QString &text() const { return m_text; }
    const QByteArray &data() const { return m_data; }
    const QStringList &responses() const { return m_responses; }
    bool isSent() const { return m_sent; }
    const CommandContext::Ptr &context() const { return m_context; }

    QString responseText() const;
    QString firstResponse() const;
    bool isOk() const;
    bool isError() const;
    QString dumpText() const;

    // Sent over the link: the timeout is then declared only once the link
    // has read what it received before the time was up, so that an answer
    // already there is taken first. Without a link, at once.
    void markSent(connection::Connection *link = nullptr);
    void setResponseTimeout(int ms);
    int responseTimeoutMs() const { return m_responseTimeout; }
    void addResponse(const QString &line);
    void addFinalResponse(const QString &line);
    // Ends a command that the station itself could not send: reply becomes
    // its final reply and error what makeCommandError gives for it.
    void addFinalError(const QString &reply, const error::Error &error);
    // The error given through addFinalError, else the empty error.
    const error::Error &finalError() const { return m_finalError; }

    void release() override;

Q_SIGNALS:
    void done();
    void sent(const controller::command::TCommand &command);
    void receivedResponse(const controller::command::TCommand &command);
    void responseTimeout(const controller::command::TCommand &command);

protected:
    Command(const QByteArray &data, const QString &text, const CommandContext::Ptr &context);
    virtual void onFinalResponse();

private:
    void startResponseTimer();
    void stopResponseTimer();
    void declareTimeout();

    QString m_text;
    CommandContext::Ptr m_context;
    QByteArray m_data;
    QStringList m_responses;
    error::Error m_finalError;
    bool m_sent = false;
    QElapsedTimer m_elapsed;
    int m_responseTimeout = 0;
    std::unique_ptr<QTimer> m_responseTimer;
    QPointer<connection::Connection> m_link;
    // The time is up and the timeout not yet declared.
    bool m_timeoutDue = false;
};

// The controller error in the command's replies, or the error it ended with
// when it could not be sent, with the command attached under "command"; the
// empty error when there is none.
error::Error makeCommandError(const TCommand &command);
// The command attached to an error, or null when there is none or it is gone.
TCommand commandFromError(const error::Error &error);

} // namespace controller::command
