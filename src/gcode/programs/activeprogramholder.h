#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class ProbeProgram;
class ProgramWithData;

class ActiveProgramEvents : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void activeProgramChanged();
    void probeModeChanged();
    void probeBackgroundProgramChanged();
    void mainExecutorChanged();
};

// Decides which program is shown and run: the main program, another one (a
// task's), or the probe program while probing. The program active before
// stays as the background one, to which leaving probe mode returns. Probe
// mode is on exactly while the probe program is active. GUI thread only.
class ActiveProgramHolder
{
public:
    // Owns the probe program given; without one it holds a bare probe
    // program, since the height-map probing stands in a higher layer.
    explicit ActiveProgramHolder(ProbeProgram *probeProgram = nullptr);
    virtual ~ActiveProgramHolder();

    ActiveProgramHolder(const ActiveProgramHolder &) = delete;
    ActiveProgramHolder &operator=(const ActiveProgramHolder &) = delete;

    QObject *events() { return &m_events; }
    ProgramWithData *activeProgram() const { return m_activeProgram.data(); }
    ProgramWithData *probeBackgroundProgram() const { return m_probeBackgroundProgram.data(); }
    ProbeProgram *probeProgram() const { return m_probeProgram; }
    bool isProbeProgramActive() const;

    // Once only; the holder owns the program and gives it empty G-code data.
    void setMainProgram(ProgramWithData *program);
    // Null means the main program.
    void setActiveProgram(ProgramWithData *program);
    // Null means the main program. Outside probe mode it activates the
    // program; in probe mode it only replaces the background program.
    void setProbeBackgroundProgram(ProgramWithData *program);
    // Off returns to the background program when its data is loaded, else to
    // the main program; outside probe mode it does nothing.
    void setProbeMode(bool on);

    // Replaced, as a child of the active program, at every change of it:
    // connections made with it as receiver end with the change.
    QObject *activeProgramContext() const { return m_activeProgramContext.data(); }
    // The programs whose data is loaded, each once, in no defined order.
    QList<ProgramWithData *> loadedPrograms() const;

private:
    void notifyMainExecutor();

    ActiveProgramEvents m_events;
    QPointer<ProgramWithData> m_activeProgram;
    QPointer<ProgramWithData> m_probeBackgroundProgram;
    ProgramWithData *m_mainProgram = nullptr;
    ProbeProgram *m_probeProgram;
    QPointer<QObject> m_activeProgramContext;
};
