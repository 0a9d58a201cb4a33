#pragma once

#include "programexecutor.h"

#include <QPointer>

namespace controller {
class CncInfo;
class Controller;
} // namespace controller

// Identifies the board after a reset: "$458" (serial number), "$459" (model
// id), then "$I" (firmware and board), one query at a time, each filling the
// controller's CncInfo. A query without reply or an incomplete "$I" costs one
// attempt, and the whole sequence starts again a second later; an "error:"
// reply ends the run, and firmware below the minimum ends it with
// badFwVersion. A run that ends unidentified says why in one warning, except
// where the queue refused a query because the controller does not take the
// framing: the controller tells that once per link. The
// controller judges the outcome by CncInfo::isValid.
class CncInfoExecutor : public ProgramExecutor
{
    Q_OBJECT
public:
    enum State : qint32 {
        SERIAL_NUM_READING,
        MODEL_ID_READING,
        VERSION_READING,
        DONE,
        RETRY_EXCEED,
        BAD_FW_VERSION,
    };
    Q_ENUM(State)

    static constexpr int defaultResponseTimeoutMs = 1000;
    static constexpr int defaultRetryDelayMs = 1000;
    // Attempts before giving up; without limit while the mobile app has control.
    static constexpr int maxAttempts = 16;

    explicit CncInfoExecutor(const controller::command::CommandContext::Ptr &parent = {});
    ~CncInfoExecutor() override;

    State state() const { return m_state; }
    int retries() const { return m_retries; }
    void setResponseTimeout(int ms) { m_responseTimeoutMs = ms; }
    void setRetryDelay(int ms) { m_retryDelayMs = ms; }

Q_SIGNALS:
    void badFwVersion(int maj, int min, int mic);
    // Once per run that ends unidentified, with why in the station's words.
    void unidentified(const QString &reason);

protected:
    controller::command::TCommand nextCommand() override;
    void setContext(ControllerExecutionContext *context) override;

private:
    controller::command::TCommand makeCommand(
        const QString &text, void (CncInfoExecutor::*onReply)(controller::command::Command *));
    void onSerialNumber(controller::command::Command *command);
    void onModelId(controller::command::Command *command);
    void onVersion(controller::command::Command *command);
    bool parseInfo(const QStringList &lines);
    void retry();
    // One warning per run that ends unidentified.
    void reportUnidentified(const QString &reason);

    QPointer<controller::Controller> m_controller;
    controller::CncInfo *m_info = nullptr;
    // Why the last attempt failed, in the station's words.
    QString m_lastFailure;
    State m_state = SERIAL_NUM_READING;
    qint32 m_retries = 0;
    int m_responseTimeoutMs = defaultResponseTimeoutMs;
    int m_retryDelayMs = defaultRetryDelayMs;
};
