/*
 * Switches the active program and remembers the one it replaces as the background program. Every
 * switch goes through setActiveProgram(), which updates both pointers and the context object
 * before it emits, so listeners see the new state. Entering probe mode is a switch to the probe
 * program; leaving it switches back to the background program. Setting a background program is
 * itself a switch unless probing is on.
 */
#include "activeprogramholder.h"

#include "controller/executors/programexecutor.h"
#include "gcode/gcodeprogramdata.h"
#include "probeprogram.h"

namespace {

bool isLoaded(const ProgramWithData *program)
{
    const AProgramData *data = program ? program->data() : nullptr;
    return data && data->isLoaded();
}

} // namespace

ActiveProgramHolder::ActiveProgramHolder(ProbeProgram *probeProgram)
    : m_probeProgram(probeProgram ? probeProgram : new ProbeProgram)
{ }

ActiveProgramHolder::~ActiveProgramHolder()
{
    delete m_probeProgram;
    delete m_mainProgram;
    // Already null when the active program was one of the two deleted above, since the context is
    // its child; under any other program it still has to go.
    delete m_activeProgramContext.data();
}

bool ActiveProgramHolder::isProbeProgramActive() const
{
    return m_activeProgram && m_activeProgram.data() == m_probeProgram;
}

void ActiveProgramHolder::setMainProgram(ProgramWithData *program)
{
    if (m_mainProgram || !program)
        return;
    m_mainProgram = program;
    auto *data = new GCodeProgramData(program, program);
    program->setData(data);
    data->loadText(QString());
}

void ActiveProgramHolder::setActiveProgram(ProgramWithData *program)
{
    ProgramWithData *target = program ? program : m_mainProgram;
    if (!target || target == m_activeProgram.data())
        return;
    const bool wasProbeMode = isProbeProgramActive();
    // From main to probe this stores main; on the way back it stores the probe program.
    m_probeBackgroundProgram = m_activeProgram.data();
    m_activeProgram = target;

    // Ends the old program's executor connection, so only the active program is followed.
    delete m_activeProgramContext.data();
    auto *context = new QObject(target);
    m_activeProgramContext = context;

    Q_EMIT m_events.activeProgramChanged();
    if (isProbeProgramActive() != wasProbeMode)
        Q_EMIT m_events.probeModeChanged();
    QObject::connect(
        target, &Program::mainExecutorChanged, context, [this] { notifyMainExecutor(); });
    // An executor the program already had raises no change signal, so it is announced here.
    notifyMainExecutor();
}

void ActiveProgramHolder::notifyMainExecutor()
{
    ProgramWithData *active = m_activeProgram.data();
    if (active && active->mainExecutor().toStrongRef())
        Q_EMIT m_events.mainExecutorChanged();
}

void ActiveProgramHolder::setProbeBackgroundProgram(ProgramWithData *program)
{
    if (!isProbeProgramActive()) {
        setActiveProgram(program);
        return;
    }
    ProgramWithData *target = program ? program : m_mainProgram;
    if (target == m_probeProgram || target == m_probeBackgroundProgram.data())
        return;
    m_probeBackgroundProgram = target;
    Q_EMIT m_events.probeBackgroundProgramChanged();
}

void ActiveProgramHolder::setProbeMode(bool on)
{
    if (on) {
        // Activates the probe program from outside probe mode; inside it the call returns without
        // change.
        setProbeBackgroundProgram(m_probeProgram);
        return;
    }
    // Outside probe mode the background program is the one left last, which
    // may be the probe program itself: off must not bring it back.
    if (!isProbeProgramActive())
        return;
    ProgramWithData *background = m_probeBackgroundProgram.data();
    setActiveProgram(isLoaded(background) ? background : nullptr);
}

QList<ProgramWithData *> ActiveProgramHolder::loadedPrograms() const
{
    QList<ProgramWithData *> programs;
    for (ProgramWithData *program : { m_mainProgram, m_probeBackgroundProgram.data(),
             m_activeProgram.data(), static_cast<ProgramWithData *>(m_probeProgram) }) {
        // One program can fill several of these roles, hence the duplicate check.
        if (isLoaded(program) && !programs.contains(program))
            programs.append(program);
    }
    return programs;
}
