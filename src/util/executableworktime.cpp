/*
 * Measures working time as a running or frozen value plus an offset. The base class handles
 * ticking and freezing, and asks its subclasses for the running part. A composite adds up its
 * steps, so pauses between them do not count.
 */
#include "executableworktime.h"

#include "executable.h"

ExecutableWorkTime::ExecutableWorkTime()
    : QObject(nullptr)
{
    m_tickTimer.setInterval(1000);
    connect(&m_tickTimer, &QTimer::timeout, this, &ExecutableWorkTime::tick);
}

ExecutableWorkTime::~ExecutableWorkTime() = default;

void ExecutableWorkTime::start()
{
    // The call is virtual: starting a composite also clears its steps' frozen values and its
    // finished sum. The offset stays.
    reset();
    m_stopped = false;
    m_tickTimer.start();
}

void ExecutableWorkTime::reset() { m_frozen = 0; }

void ExecutableWorkTime::doStop()
{
    if (m_stopped)
        return;
    // Read before m_stopped changes, while elapsed still uses the running value. With 3000 ms run
    // and an offset of 60000 it freezes 63000; clearing the offset next keeps it from being added
    // twice.
    m_frozen = elapsed();
    m_offset = 0;
    m_stopped = true;
    m_tickTimer.stop();
}

void ExecutableWorkTime::stop()
{
    if (!m_stopped)
        doStop();
}

qint64 ExecutableWorkTime::elapsed() const
{
    return (m_stopped ? m_frozen : runningElapsed()) + m_offset;
}

void ExecutableSimpleWorkTime::start()
{
    ExecutableWorkTime::start();
    m_timer.start();
}

void ExecutableSimpleWorkTime::doStop()
{
    // The base class reads the timer to freeze the value, so the timer is invalidated only
    // afterwards.
    ExecutableWorkTime::doStop();
    m_timer.invalidate();
}

qint64 ExecutableSimpleWorkTime::runningElapsed() const
{
    return m_timer.isValid() ? m_timer.elapsed() : 0;
}

ExecutableCompositeWorkTime::ExecutableCompositeWorkTime(const QList<Executable *> *steps)
    : m_steps(steps)
{ }

void ExecutableCompositeWorkTime::reset()
{
    ExecutableWorkTime::reset();
    for (Executable *step : *m_steps)
        step->workTime()->reset();
    m_finishedSum = 0;
}

void ExecutableCompositeWorkTime::doStop()
{
    for (Executable *step : *m_steps)
        step->workTime()->doStop();
    ExecutableWorkTime::doStop();
}

qint64 ExecutableCompositeWorkTime::runningElapsed() const
{
    qint64 sum = m_finishedSum;
    for (const Executable *step : *m_steps) {
        // Finished steps are already in m_finishedSum; adding them here would count them twice.
        if (step->isRunning())
            sum += step->elapsedMs();
    }
    return sum;
}

void ExecutableCompositeWorkTime::addFinishedStep(const Executable *step)
{
    if (!isStopped())
        m_finishedSum += step->elapsedMs();
}
