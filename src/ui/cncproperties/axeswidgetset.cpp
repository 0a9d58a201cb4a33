/*
 * Creates every per-axis editor of the form, gives each its unit, decimals and starting range, and
 * files it under the page that shows it. The order of the calls in the constructor becomes the
 * order of the page lists and of the complete list. Later narrowRanges replaces some starting
 * ranges with bounds read from the configuration. The public pointers refer to editors held in the
 * owning vector and are valid as long as the set is.
 */
#include "ui/cncproperties/axeswidgetset.h"

#include "controller/axes.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "ui/cncproperties/axescbsline.h"
#include "ui/cncproperties/axescomboline.h"
#include "ui/cncproperties/axescoordtable.h"
#include "ui/cncproperties/homingpasses.h"
#include "ui_frmcncproperties.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QSpacerItem>

#include <functional>

using controller::config::ConfigKeys;

namespace {

// Looks the text up in the form's translation context; a text without a translation comes back
// unchanged.
QString unitText(const char *format)
{
    return QCoreApplication::translate("frmCncProperties", format);
}

// The bound of an axis from the configuration; false when it lacks the key.
using Bound = std::function<bool(int axis, double *bound)>;

// A bound of 300 gives 0 to 300, or -300 to 300 when symmetric. setRange also clamps the number
// shown at once, and a wider range later does not bring the old one back. The row count must not
// exceed the table's spin boxes.
void narrowRows(BaseAxesCoordTable *table, int rows, const Bound &maximum, bool symmetric)
{
    for (int axis = 0; axis < rows; ++axis) {
        double bound = 0;
        if (maximum(axis, &bound))
            table->spinBoxes().at(axis)->setRange(symmetric ? -bound : 0, bound);
    }
}

} // namespace

AxesWidgetSet::AxesWidgetSet(Ui::frmCncProperties &form, const controller::CncInfo *info)
{
    // Puts the editor under the set's ownership and appends it to the complete list; a null page
    // leaves it out of the page lists.
    const auto own = [this](AxesWidget *widget, QList<AxesWidget *> *page) {
        m_owned.emplace_back(widget);
        if (page)
            *page << widget;
        m_all << widget;
        return widget;
    };
    // Takes over a new table and replaces the decimals and range that its rows were built with.
    // The unit format is only stored here and reaches the labels with the next axes update.
    const auto table = [&own](BaseAxesCoordTable *created, const char *unitFormat, int decimals,
                           double minimum, double maximum, QList<AxesWidget *> *page) {
        own(created, page);
        created->setUnitFormat(unitText(unitFormat));
        created->setDecimals(decimals);
        created->setRange(minimum, maximum);
        return created;
    };

    maxTravel
        = table(new AxesCoordTable<ConfigKeys::MAX_TRAVEL_VALUE_X>(form.maxTravelLayout, 40, false),
            "%1", 3, 1, 99999, &m_maximumTravel);
    own(new AxesCbsLine<ConfigKeys::ROTARY_AXIS_BITMAP>(form.rotaryLayout, 40, false),
        &m_maximumTravel);

    own(new AxesCbsLine<ConfigKeys::STEP_INVERT_MASK>(form.invertStepLayout, 40, false),
        &m_stepMotors);
    own(new InvertStepDirCbs(form.invertStepDirLayout, 40, false), &m_stepMotors);
    travelResolution = table(
        new AxesCoordTable<ConfigKeys::AXIS_TRAVEL_RESOLUTION_X>(form.travelResLayout, 40, false),
        "step/%1", 3, 1, 9999, &m_stepMotors);
    maxRate = table(new AxesCoordTable<ConfigKeys::AXIS_MAX_RATE_X>(form.maxRateLayout, 40, false),
        "%1/min", 0, 0, 999999, &m_stepMotors);
    acceleration
        = table(new AxesCoordTable<ConfigKeys::AXIS_ACCELERATION_X>(form.accelLayout, 40, false),
            "%1/sec^2", 0, 1, 9999, &m_stepMotors);
    backlash = table(new AxesCoordTable<ConfigKeys::AXIS_BACKLASH_COMPENSATION_X>(
                         form.backlashLayout, 40, false),
        "%1", 3, 0, 9999, &m_stepMotors);

    own(new AxesCbsLine<ConfigKeys::INVERT_LIMIT_PINS>(form.invertLimitPinsLayout, 60, false),
        &m_limitSwitches);
    own(new AutosquaringCbs(form.autosquaringLayout, 60, true), &m_limitSwitches);

    own(new HomingPasses(form.homingPassesLayout), &m_homing);
    own(new AxesCbsLine<ConfigKeys::HOMING_DIRECTION_INVERT>(form.homingDirectionLayout, 60, false),
        &m_homing);
    seekRate = table(
        new AxesCoordTable<ConfigKeys::HOMING_SEARCH_SEEK_RATE_X>(form.homeSeekLayout, 60, false),
        "%1/min", 3, 0, 99999, &m_homing);
    locateRate = table(
        new AxesCoordTable<ConfigKeys::HOMING_LOCATE_FEED_RATE_X>(form.homeFeedLayout, 60, false),
        "%1/min", 3, 0, 99999, &m_homing);
    pullOff = table(new AxesCoordTable<ConfigKeys::HOMING_SWITCH_PULL_OFF_DISTANCE_X1>(
                        form.homePullOffLayout, 60, false),
        "%1", 3, 0, 9999, &m_homing);
    // Has to follow the first pull-off table, whose grid, container and unit format it takes over.
    secondPullOff = new HomePullOff2Tbl(pullOff);
    own(secondPullOff, &m_homing);
    // The range is not taken over from the first table; without this line the rows would keep the
    // minimum of 1 they are built with, and 0 could not be entered.
    secondPullOff->setRange(0, 9999);
    limitCoordinate = table(new AxesCoordTable<ConfigKeys::HOMING_LIMIT_SWITCH_COORD_X>(
                                form.homeLimitSwitchCoordLayout, 60, false),
        "%1", 3, 0, 99999, &m_homing);

    BaseAxesComboLine::Items searchTypes {
        { QCoreApplication::translate("frmCncProperties", "Limit switch"), 0 }
    };
    // The second choice carries the value 2, not its position 1, so code must go by the item's
    // value.
    if (info && info->encodersCount() > 0)
        searchTypes.append({ QCoreApplication::translate("frmCncProperties", "Z label"), 2 });
    form.homeSearchLayout->addItem(
        new QSpacerItem(60, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
    searchType
        = new AxesComboLine<ConfigKeys::HOMING_SEARCH_TYPE_X>(form.homeSearchLayout, searchTypes);
    // Registered last and without a page, which puts it at the end of the complete list.
    own(searchType, nullptr);
}

// Defined here because the header only declares the editor class, while destroying the owning
// pointers needs its full definition.
AxesWidgetSet::~AxesWidgetSet() = default;

void AxesWidgetSet::narrowRanges(
    const controller::config::Config &config, const controller::Axes *axes, int axesCount)
{
    // The returned function refers to the configuration without copying it, so it may be used only
    // during this call. The first key is copied, since it is gone when keyed returns.
    const auto keyed = [&config](int firstKey) -> Bound {
        return [&config, firstKey](int axis, double *bound) {
            if (!config.contains(firstKey + axis))
                return false;
            *bound = config.value<double>(firstKey + axis);
            return true;
        };
    };
    const Bound travel = keyed(ConfigKeys::MAX_TRAVEL_VALUE_X);
    const Bound rate = keyed(ConfigKeys::AXIS_MAX_RATE_X);
    const int rows = AxesWidget::axisCount;

    // Only axes the controller has are narrowed, so the lookup below is not asked for others: 4
    // axes give rows 0 to 3. The minimum with six guards the list of spin boxes.
    narrowRows(
        backlash, qMin(axesCount, rows),
        [&travel, axes](int axis, double *bound) {
            const controller::Axis *shown = axes ? axes->at(axis) : nullptr;
            // A rotary axis gets 360 even when the configuration has no travel key for it. Without
            // axis data each row is treated as linear.
            if (shown && shown->isRotary()) {
                *bound = 360;
                return true;
            }
            return travel(axis, bound);
        },
        false);
    narrowRows(seekRate, rows, rate, false);
    narrowRows(locateRate, rows, rate, false);
    narrowRows(pullOff, rows, travel, false);
    narrowRows(secondPullOff, rows, travel, false);
    // The only symmetric case: a travel of 300 allows coordinates from -300 to 300.
    narrowRows(limitCoordinate, rows, travel, true);
}
