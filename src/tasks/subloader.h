#pragma once

#include "tasks/taskprogrambase.h"
#include "util/compositeexecutable.h"

#include <QObject>
#include <QPointer>

#include <memory>

class GCodeProgramData;
class ProgramTask;

namespace dxf {
class GenerationSettings;
}

// The step that loads a task's file into its program's data. It gives the
// DXF conversion the task's blade values, rewrites the feed words of the
// loaded text for the task's feed overrides, work profile or executive node,
// and shows a failed load in a critical dialog before failing.
class SubLoader : public QObject, public CompositeExecutable, public TaskProgramBase
{
    Q_OBJECT
public:
    // Installs the feed rewriting on the data, where it stays until the next
    // sub-loader of the program replaces it.
    SubLoader(GCodeProgramData *data, ProgramTask *task);
    ~SubLoader() override;

    // The conversion settings for a DXF task, with unset blade rates of the
    // task filled from its first executive node; null for other files.
    std::unique_ptr<dxf::GenerationSettings> dxfSettings() const;
    // Rewrites the loaded text's feed words by the first rule that applies.
    void applyOverrides();
    // -1 when the profile does not exist or does not override the XY feed.
    int profileFeedRate(int profileId) const;
    // Whole numbers; a task's own rate is truncated, never cast, as a task
    // list may hold any number.
    double nodeFeedRate(int nodeId) const;
    double nodeTurnRate(int nodeId) const;

protected:
    void doStart(ExecutionContext *context) override;

private:
    void loadData(const DoneCallback &done);

    QPointer<GCodeProgramData> m_data;
};
