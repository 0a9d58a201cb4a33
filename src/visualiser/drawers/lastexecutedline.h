#pragma once

#include <QObject>
#include <QPointer>

class GCodeModel;
class ProgramWithData;
class VisualizerProgramData;

// The last tool-path line of the last program line that the running program
// finished: it follows the program's main executor from run to run.
class LastExecutedLine : public QObject
{
    Q_OBJECT
public:
    explicit LastExecutedLine(ProgramWithData *program);

    // -1 until a line with a tool path has finished in this run.
    int geometryIndex() const { return m_geometryIndex; }
    // Follows the program line's last tool-path line; a line before any
    // tool path leaves the value. Returns that tool-path line or -1.
    int setProgramLine(int line);

private:
    void onMainExecutorChanged();
    void onExecutionStarted();

    QPointer<ProgramWithData> m_program;
    QPointer<VisualizerProgramData> m_visualData;
    int m_geometryIndex = -1;
};
