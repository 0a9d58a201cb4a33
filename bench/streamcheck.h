#pragma once

// The verdict on a stream a benchmark puts through the station's send queue:
// its figures count only when every line was answered "ok". The queue refuses
// every line a program streams to a controller that has not answered in the
// station's framing or sent a status report since its reset, and a refusal
// costs a fraction of a line streamed; a line left unanswered stalls the
// stream. Either fails the benchmark loudly: the run's row shows the error,
// and the program ends with exit status 1.
#include "controller/command/command.h"
#include "controller/isendqueue.h"

#include <QEventLoop>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

class StreamCheck
{
public:
    // No line answered for this long: the stream stalled.
    static constexpr int stallMs = 10000;

    explicit StreamCheck(controller::ISendQueue *queue)
    {
        QObject::connect(queue->events(), &controller::QueueEvents::commandRefused, &m_context,
            [this](const controller::command::TCommand &command, const QString &reason) {
                ++m_refused;
                m_refusedLines.insert(command.data());
                if (m_firstRefusal.isEmpty())
                    m_firstRefusal = command->text() + QStringLiteral(": ") + reason;
            });
    }

    // A streamed line's final answer, where the benchmark sees each line.
    void take(const controller::command::Command &command)
    {
        if (command.isOk()) {
            ++m_ok;
            return;
        }
        // A refusal ends its line with its error: counted already.
        if (m_refusedLines.remove(&command))
            return;
        ++m_answeredOtherwise;
        if (m_firstOtherAnswer.isEmpty())
            m_firstOtherAnswer = command.text() + QStringLiteral(" answered ")
                + command.responseText().simplified();
    }

    // A fault the benchmark found itself: the run failed, lines were missing.
    void fail(const QString &why)
    {
        if (m_fault.isEmpty())
            m_fault = why;
    }

    // The lines take() saw answered "ok".
    qint64 answeredOk() const { return m_ok; }

    // Runs the loop until it quits, or until progress stands still for
    // stallMs: the stream stalled on a line left unanswered.
    void exec(QEventLoop &loop, const std::function<qint64()> &progress)
    {
        QTimer watch;
        qint64 last = progress();
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            const qint64 now = progress();
            if (now == last) {
                fail(QStringLiteral("the stream stalled: no line answered in %1 s")
                         .arg(stallMs / 1000));
                loop.quit();
            }
            last = now;
        });
        watch.start(stallMs);
        loop.exec();
    }

    // Why the figures do not count; empty when they do. wanted: the lines
    // take() must have seen answered "ok", or -1 where the benchmark judges
    // the answers through fail().
    QString problem(qint64 wanted = -1) const
    {
        QStringList faults;
        if (m_refused > 0)
            faults << QStringLiteral("lines refused by the send queue: %1 (the first: %2)")
                          .arg(m_refused)
                          .arg(m_firstRefusal);
        if (m_answeredOtherwise > 0)
            faults << QStringLiteral("lines answered otherwise than \"ok\": %1 (the first: %2)")
                          .arg(m_answeredOtherwise)
                          .arg(m_firstOtherAnswer);
        if (wanted >= 0 && m_ok != wanted)
            faults << QStringLiteral("%1 of %2 lines answered \"ok\"").arg(m_ok).arg(wanted);
        if (!m_fault.isEmpty())
            faults << m_fault;
        return faults.join(QStringLiteral("; "));
    }

    // Marks the run's row as failed with the problem and counts a failure
    // for the exit status; true when the figures count.
    bool judge(benchmark::State &state, qint64 wanted = -1) const
    {
        const QString why = problem(wanted);
        if (why.isEmpty())
            return true;
        report(why);
        state.SkipWithError(qPrintable(why));
        return false;
    }

    // Says why on the error stream and counts a failure for the exit status.
    static void report(const QString &why)
    {
        std::fprintf(stderr, "STREAM FAILED: %s\n", qPrintable(why));
        ++failures();
    }

    // 1 when any stream failed, for main's return.
    static int exitStatus() { return failures() > 0 ? 1 : 0; }

private:
    static int &failures()
    {
        static int count = 0;
        return count;
    }

    QObject m_context;
    qint64 m_ok = 0;
    qint64 m_answeredOtherwise = 0;
    qint64 m_refused = 0;
    QSet<const controller::command::Command *> m_refusedLines;
    QString m_firstRefusal;
    QString m_firstOtherAnswer;
    QString m_fault;
};
