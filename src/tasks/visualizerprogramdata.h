#pragma once

#include "gcode/aprogramdata.h"
#include "util/deferredcall.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class GCodeGeometry;
class GCodeModel;
class GcodeViewParse;
class ProgramWithData;

// The parsed tool path of one program: a child of its program data, built on
// a thread of its own behind a progress dialog when the text loads, rebuilt
// when the text changes (a burst of edits gives one rebuild, a replaced text
// an immediate one) and dropped when the text unloads. Readers on the GUI
// thread always see a complete model, possibly an empty one.
class VisualizerProgramData : public AProgramData
{
    Q_OBJECT
public:
    using LineStatePredicate = std::function<bool()>;
    using ParserInitializer = std::function<void(GcodeViewParse *parser)>;

    explicit VisualizerProgramData(AProgramData *parentData);
    ~VisualizerProgramData() override;

    int memUsage() const override;

    // Never null.
    GCodeModel *model() const { return m_model.get(); }
    GCodeGeometry *geometry() const;
    // The program of the parent data; null without one.
    ProgramWithData *program() const;

    // Rebuilds on a later turn of the event loop, once for all calls until
    // then; only while refreshing is allowed and the data is loaded.
    void scheduleRefresh();
    // A rebuild was asked for and no build has run since: the model lags
    // behind the text.
    bool isRefreshScheduled() const { return m_refreshScheduled; }
    // No text change rebuilds the model until the guard goes.
    DeferredCall refreshBlocker();
    bool tracksLineStates() const;
    void stopTrackingLineStates();

    // Whether a build keeps per-line state flags; without one it does.
    void setLineStatePredicate(LineStatePredicate predicate);
    // Configures the parser of each build; a build needs one.
    void setParserInitializer(ParserInitializer initializer);
    // The object under which the progress of a build is shown.
    void setProgressOwner(QObject *owner);

Q_SIGNALS:
    // After a new model has replaced the old one.
    void modelChanged();

protected:
    void doLoad() override;
    void doUnload() override;

private:
    void refreshNow();

    LineStatePredicate m_lineStatePredicate;
    bool m_tracksLineStates = false;
    QPointer<QObject> m_progressOwner;
    QObject m_connectionContext;
    ParserInitializer m_parserInitializer;
    std::unique_ptr<GCodeModel> m_model;
    bool m_refresh = true;
    bool m_refreshAfterLoad = false;
    bool m_refreshScheduled = false;
};
