#pragma once

#include "services/mainproviderinheritable.h"

#include <QObject>
#include <QPointer>
#include <QSharedPointer>

#include <memory>

class AProgramData;
class EstimatedTimeUpdater;
class VisualizerProgramData;
class ObjectsTracker;
class TextOverlay;
class QTimer;

namespace controller::config {
class Config;
}

// Keeps the overlay's status lines and job figures up to date: the
// controller's feed, spindle or laser, pins, analog inputs and tool from the
// status and the configuration, the send buffer every 200 ms while a link is
// open (nothing fills it without one), the job's elapsed and estimated time
// and its progress from the active program's executor and the job-time
// estimate. Wired once when the services arrive; afterwards it runs only on
// those signals.
class VisualizerStatusLines : public QObject, public MainProviderInheritable
{
    Q_OBJECT
public:
    static constexpr int bufferInterval = 200;

    // overlay is borrowed and must outlive the lines.
    VisualizerStatusLines(TextOverlay *overlay, QObject *parent = nullptr);
    ~VisualizerStatusLines() override;

    // Follows the active program's main executor, unless the one followed
    // before is still alive.
    void attachExecutor();

    EstimatedTimeUpdater *timeUpdater() const { return m_timeUpdater; }
    // Whether an executor is followed.
    bool isExecutorAttached() const { return !m_tracker.isNull(); }

    void updateFeedRate();
    void updateSpindle();
    void updateOutputs();
    void updateInputs();
    void updateExtBoardInputs();
    void updateExtBoardOutputs();
    void updateBuffer();
    void updateAnalogInputs();
    void updateTool();

protected:
    void onInitDone() override;

private:
    void onConfigChanged(const QSharedPointer<controller::config::Config> &difference);
    void passActiveProgramData();
    // Follows the tool path of the active program's data, which may come
    // after the data.
    void watchToolPath(AProgramData *data);
    void showToolPathNotice(const VisualizerProgramData *toolPath);
    // Shows the buffer; without a link, once it is empty, the reads rest
    // until a link opens.
    void readBuffer();

    TextOverlay *m_overlay;
    QTimer *m_bufferTimer = nullptr;
    EstimatedTimeUpdater *m_timeUpdater = nullptr;
    QPointer<ObjectsTracker> m_tracker;
    // Holds the connections to the active program's data.
    std::unique_ptr<QObject> m_dataContext;
    bool m_toolModeMissingReported = false;
};
