#pragma once

#include <QList>

#include <memory>
#include <vector>

class AxesWidget;
class BaseAxesComboLine;
class BaseAxesCoordTable;

namespace controller {
class Axes;
class CncInfo;
} // namespace controller

namespace controller::config {
class Config;
}

namespace Ui {
class frmCncProperties;
}

// The per-axis editors of the properties form, built on its layouts and kept
// per page in the order the dialog adapts, loads and stores them. Owns them;
// their Qt widgets belong to the form.
class AxesWidgetSet
{
public:
    // The homing search types offered follow the encoders the controller
    // reports now; they are not rebuilt later.
    AxesWidgetSet(Ui::frmCncProperties &form, const controller::CncInfo *info);
    ~AxesWidgetSet();

    const QList<AxesWidget *> &maximumTravelPage() const { return m_maximumTravel; }
    const QList<AxesWidget *> &stepMotorsPage() const { return m_stepMotors; }
    const QList<AxesWidget *> &limitSwitchesPage() const { return m_limitSwitches; }
    const QList<AxesWidget *> &homingPage() const { return m_homing; }
    // The four pages in that order, then the search type line, which the
    // homing page stores by itself.
    const QList<AxesWidget *> &all() const { return m_all; }

    // Keeps each row within what the controller's configuration allows:
    // backlash within the travel (360 for a rotary axis), homing rates within
    // the maximum rate, pull-offs within the travel and the limit coordinate
    // within plus or minus the travel. A row whose bound the configuration
    // lacks keeps its range.
    void narrowRanges(
        const controller::config::Config &config, const controller::Axes *axes, int axesCount);

    BaseAxesCoordTable *maxTravel = nullptr;
    BaseAxesCoordTable *travelResolution = nullptr;
    BaseAxesCoordTable *maxRate = nullptr;
    BaseAxesCoordTable *acceleration = nullptr;
    BaseAxesCoordTable *backlash = nullptr;
    BaseAxesCoordTable *seekRate = nullptr;
    BaseAxesCoordTable *locateRate = nullptr;
    BaseAxesCoordTable *pullOff = nullptr;
    BaseAxesCoordTable *secondPullOff = nullptr;
    BaseAxesCoordTable *limitCoordinate = nullptr;
    BaseAxesComboLine *searchType = nullptr;

private:
    std::vector<std::unique_ptr<AxesWidget>> m_owned;
    QList<AxesWidget *> m_maximumTravel;
    QList<AxesWidget *> m_stepMotors;
    QList<AxesWidget *> m_limitSwitches;
    QList<AxesWidget *> m_homing;
    QList<AxesWidget *> m_all;
};
