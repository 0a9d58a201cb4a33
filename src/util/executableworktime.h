#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

class Executable;

// How long a step's current run has been working. Ticks every second while it
// runs so views can refresh the shown time. An offset, set before the start,
// lets a restored job continue with the time it had used; stopping folds it
// into the frozen value, so the next run starts from zero.
class ExecutableWorkTime : public QObject
{
    Q_OBJECT

public:
    ExecutableWorkTime();
    ~ExecutableWorkTime() override;

    virtual void start();
    virtual void reset();
    // Freezes the value (offset included) and stops; nothing when stopped.
    virtual void doStop();
    // Milliseconds of the current running period, without the offset.
    virtual qint64 runningElapsed() const = 0;

    void stop();
    qint64 elapsed() const;
    void setOffset(qint64 ms) { m_offset = ms; }
    bool isStopped() const { return m_stopped; }

Q_SIGNALS:
    void tick();

private:
    QTimer m_tickTimer;
    qint64 m_offset = 0;
    qint64 m_frozen = 0;
    bool m_stopped = true;
};

// The work time of a single step, measured with a monotonic clock.
class ExecutableSimpleWorkTime : public ExecutableWorkTime
{
    Q_OBJECT

public:
    void start() override;
    void doStop() override;
    qint64 runningElapsed() const override;

private:
    QElapsedTimer m_timer;
};

// The work time of a composite: the steps that finished during this run plus
// the steps running now. The gaps between steps are not counted.
class ExecutableCompositeWorkTime : public ExecutableWorkTime
{
    Q_OBJECT

public:
    // The composite's step list, watched rather than copied.
    explicit ExecutableCompositeWorkTime(const QList<Executable *> *steps);

    void reset() override;
    void doStop() override;
    qint64 runningElapsed() const override;

    // Counts a step that has finished while this work time runs.
    void addFinishedStep(const Executable *step);

private:
    const QList<Executable *> *m_steps;
    qint64 m_finishedSum = 0;
};
