/*
 * Shows the machine's live state in read-only boxes: feed rate, spindle speed, axis positions and
 * encoder channels. onInitDone() builds the axis rows first and then connects the signals of the
 * status, the work position, the device information and the configuration to small update methods
 * that read the current values again from their source. updateAll() runs these together at the
 * start and whenever the device state changes, and has the encoder rows rebuilt for a valid
 * device. Numbers pass through setTruncated() and setShown(), which leave a box alone when its
 * shown value would stay the same. Configuration changes arrive as differences, so a key is tested
 * for presence before it is read.
 */
#include "cncstatussystem.h"

#include "ui_cncstatussystem.h"

#include "controller/axes.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "controller/tool.h"
#include "controller/workposition.h"
#include "gui/guihelpers.h"
#include "settings/mainsettings.h"
#include "ui/panels/statusimages.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>

#include <cmath>

using controller::config::Config;
using controller::config::ConfigKeys;

namespace {

constexpr int statusAxisCount = 6;
constexpr int firstGridAxes = 4;
// Encoder keys exist for six channels; a board that claims more gets rows
// without settings, up to a bound.
constexpr int configuredEncoders = 6;
constexpr int maxEncoderRows = 16;
const QString goodImage = QStringLiteral("://images/good.png");
const QString badImage = QStringLiteral("://images/bad.png");

QDoubleSpinBox *createValueSpinBox(int decimals)
{
    auto *box = new QDoubleSpinBox;
    // The default range of such a box, 0 to 99.99, would clamp negative and larger coordinates.
    box->setRange(-100000, 100000);
    box->setDecimals(decimals);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setAlignment(Qt::AlignCenter);
    box->setReadOnly(true);
    return box;
}

QLabel *createImageLabel()
{
    auto *label = new QLabel;
    label->setFixedSize(30, 30);
    label->setScaledContents(true);
    return label;
}

QLabel *createLabel(const QString &text, Qt::Alignment alignment)
{
    auto *label = new QLabel(text);
    label->setAlignment(alignment);
    return label;
}

// Towards zero, as the boxes show speeds; a value that is no number keeps
// the box as it is.
void setTruncated(QSpinBox *box, double value)
{
    if (!std::isfinite(value))
        return;
    // The value is bounded before the casts below, since converting a double that an int cannot
    // hold is undefined. In a box whose range allows it, 1234.9 becomes 1234, and -0.9 becomes 0.
    const double bounded
        = std::clamp(std::trunc(value), double(box->minimum()), double(box->maximum()));
    // A box lays its text out again even for the value it holds; most of a
    // report's values are.
    if (box->value() != static_cast<int>(bounded))
        box->setValue(static_cast<int>(bounded));
}

// A value that is no number keeps the last one.
void setShown(QDoubleSpinBox *box, double value)
{
    if (!std::isfinite(value))
        return;
    // The comparison is made at the precision of the box, because value() returns the rounded
    // number. With 3 decimals 12.34567 scales to 12345.67, rounds to 12346 and compares as 12.346,
    // so a following 12.3461 does not touch the box.
    const double scale = std::pow(10.0, box->decimals());
    if (std::round(value * scale) / scale != box->value())
        box->setValue(value);
}

int intValue(const Config &config, int key) { return config.value<int>(key); }

} // namespace

// One axis line of the position grids. The row does not own its widgets: adding them to the grid
// gives them a parent, which deletes them. Its lambdas hold a plain pointer to the row, so a row
// must not move in memory; the vector keeps it behind a unique_ptr for that reason.
struct CncStatusSystem::AxisRow
{
    // Receiver of the row's connections: when the row is destroyed they end with it, so no lambda
    // runs on a dead row.
    QObject context;
    int gridRow = 0;
    QGridLayout *grid = nullptr;
    controller::Axis *axis = nullptr;
    QLabel *nameLabel = nullptr;
    QDoubleSpinBox *machineValue = nullptr;
    QDoubleSpinBox *workValue = nullptr;
    QLabel *unitLabel = nullptr;

    void setVisible(bool visible)
    {
        for (QWidget *widget :
            { static_cast<QWidget *>(nameLabel), static_cast<QWidget *>(machineValue),
                static_cast<QWidget *>(workValue), static_cast<QWidget *>(unitLabel) })
            widget->setVisible(visible);
    }
};

// One encoder channel's line. Unlike an axis row it clears its own grid row when destroyed, so it
// must go while the grid still exists. Function and axis come from the configuration through
// applyConfig(), the numbers from status reports through showValues(), and the two can arrive in
// either order.
class CncStatusSystem::EncoderRow
{
public:
    EncoderRow(int channel, controller::Axes *axes, QGridLayout *grid);
    ~EncoderRow() { clearGridLayoutRow(m_grid, channel); }

    void updateTexts();
    void applyConfig(const Config &config);
    void showValues(const controller::CncStatus &status);

    // Receiver of the connections to the configuration and to the assigned axis, which end when
    // the row is destroyed.
    QObject context;
    // Counts from 1 and is also the grid row, while index counts from 0 and addresses
    // configuration keys, status lists and alarm bits. Channel 3 uses grid row 3 and index 2.
    const int channel;
    const int index;

private:
    controller::Axes *m_axes;
    // Null while no existing axis is assigned; the texts then do without its name and unit.
    controller::Axis *m_axis = nullptr;
    int m_function = 0;
    // -1 before the first image.
    int m_alarmShown = -1;
    QGridLayout *m_grid;
    QLabel *m_channelLabel;
    QLabel *m_bindingLabel;
    QDoubleSpinBox *m_positionValue;
    QLabel *m_positionUnit;
    QDoubleSpinBox *m_errorValue;
    QLabel *m_errorUnit;
    QDoubleSpinBox *m_velocityValue;
    QLabel *m_velocityUnit;
    QLabel *m_alarmImage;
};

CncStatusSystem::EncoderRow::EncoderRow(int channel, controller::Axes *axes, QGridLayout *grid)
    : channel(channel)
    , index(channel - 1)
    , m_axes(axes)
    , m_grid(grid)
    , m_channelLabel(createLabel(tr("Encoder %1:").arg(channel), Qt::AlignCenter))
    , m_bindingLabel(createLabel(QStringLiteral("-"), Qt::AlignCenter))
    , m_positionValue(createValueSpinBox(3))
    , m_positionUnit(createLabel(QString(), Qt::AlignLeft | Qt::AlignVCenter))
    , m_errorValue(createValueSpinBox(3))
    , m_errorUnit(createLabel(QString(), Qt::AlignLeft | Qt::AlignVCenter))
    , m_velocityValue(createValueSpinBox(0))
    , m_velocityUnit(createLabel(QString(), Qt::AlignLeft | Qt::AlignVCenter))
    , m_alarmImage(createImageLabel())
{
    // The order of this array is the order of the columns, and the loop's bound of 9 must match
    // its length.
    const QWidget *widgets[] = { m_channelLabel, m_bindingLabel, m_positionValue, m_positionUnit,
        m_errorValue, m_errorUnit, m_velocityValue, m_velocityUnit, m_alarmImage };
    for (int column = 0; column < 9; ++column) {
        auto *widget = const_cast<QWidget *>(widgets[column]);
        // The unit labels get no cell alignment, so they fill their cell and their text stands at
        // the left, next to the value. The other widgets are centred.
        const bool unit = column == 3 || column == 5 || column == 7;
        grid->addWidget(widget, channel, column, unit ? Qt::Alignment() : Qt::AlignCenter);
    }
}

void CncStatusSystem::EncoderRow::applyConfig(const Config &config)
{
    // Takes the whole configuration as well as a difference, so an absent key keeps the former
    // setting. Adding the index relies on the keys of successive encoders having successive
    // numbers.
    const int functionKey = ConfigKeys::ENCODER_0_FUNCTION + index;
    if (config.contains(functionKey)) {
        m_function = intValue(config, functionKey);
        updateTexts();
    }
    const int axisKey = ConfigKeys::ENCODER_0_ASSIGNED_AXIS + index;
    if (config.contains(axisKey)) {
        controller::Axis *axis = m_axes ? m_axes->at(intValue(config, axisKey)) : nullptr;
        if (axis != m_axis) {
            // The former axis is released first. Otherwise a change of its type would go on
            // refreshing a row that no longer shows it, and choosing it again later would connect
            // it twice.
            if (m_axis)
                QObject::disconnect(m_axis, nullptr, &context, nullptr);
            m_axis = axis;
            if (m_axis)
                QObject::connect(
                    m_axis, &controller::Axis::typeChanged, &context, [this] { updateTexts(); });
            updateTexts();
        }
    }
}

// Derives all texts from the function and the assigned axis, so it runs after a change of either
// and when the axis changes its type. For an axis named X whose unit is mm, tracking gives "X
// Axis", mm and mm/min.
void CncStatusSystem::EncoderRow::updateTexts()
{
    enum Function { Disabled = 0, AxisTrack = 1, SpindleTrack = 2, SpindleAxisTrack = 3, Mpg = 4 };
    const bool bound = m_function != Disabled && m_axis;
    const QString name = bound ? m_axis->name() : QString();
    QString unit = bound ? m_axis->unitsText() : QString();
    QString binding = QStringLiteral("-");
    switch (m_function) {
    case Disabled:
        unit.clear();
        break;
    case AxisTrack:
        binding = tr("%1 Axis").arg(name);
        break;
    case SpindleTrack:
        // Spindle tracking measures an angle whatever axis is assigned, so its unit replaces the
        // one taken from the axis.
        binding = tr("Sp.");
        unit = tr("deg");
        break;
    case SpindleAxisTrack:
        binding = tr("Sp. (%1)").arg(name);
        break;
    case Mpg:
        binding = tr("MPG (%1)").arg(name);
        break;
    default:
        break;
    }
    QString velocityUnit;
    if (!unit.isEmpty()) {
        // Rotation is given in rpm, both for the spindle and for a rotary axis, whose position
        // keeps its own unit. A linear axis gets its unit per minute. With no unit at all the
        // velocity unit stays empty too.
        velocityUnit = m_function == SpindleTrack || (m_axis && m_axis->isRotary())
            ? tr("rpm")
            : unit + QLatin1Char('/') + tr("min");
    }
    m_bindingLabel->setText(binding);
    m_positionUnit->setText(unit);
    m_errorUnit->setText(unit);
    m_velocityUnit->setText(velocityUnit);
}

void CncStatusSystem::EncoderRow::showValues(const controller::CncStatus &status)
{
    // Each list is checked by itself, since a status may hold fewer values than there are rows; a
    // box without a value keeps its last one.
    if (index < status.encoderPositions().size())
        setShown(m_positionValue, status.encoderPositions().at(index));
    if (index < status.encoderErrors().size())
        setShown(m_errorValue, status.encoderErrors().at(index));
    if (index < status.encoderVelocities().size())
        setShown(m_velocityValue, status.encoderVelocities().at(index));
    // Bit number index of the mask belongs to this channel: a mask of 4 has bit 2 set and marks
    // channel 3. The bound keeps the shift within the width of an int.
    const int alarm = index < 31 && (status.encoderAlarm() >> index) & 1 ? 1 : 0;
    // The image is loaded only when the alarm state changes. The initial -1 equals neither state,
    // so the first call sets an image.
    if (alarm != m_alarmShown) {
        m_alarmShown = alarm;
        m_alarmImage->setPixmap(QPixmap(alarm ? badImage : goodImage));
    }
}

CncStatusSystem::CncStatusSystem(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::CncStatusSystem>())
{
    registerStatusImages();
    ui->setupUi(this);
    // Both stay hidden until there is something to show: updateRealSpindleSpeed() and
    // setEncodersShown() bring them back.
    ui->sb_realSpindleSpeed->hide();
    ui->w_encoders->hide();
}

CncStatusSystem::~CncStatusSystem()
{
    // The rows first: their connections go before the widgets they touch.
    m_encoderRows.clear();
    m_axisRows.clear();
}

void CncStatusSystem::onInitDone()
{
    // The rows must exist before updateAll() and the position signals run, since these write into
    // them.
    initAxisRows();
    setEncodersShown(false);

    controller::CncStatus *status = cncStatus();
    connect(status, &controller::CncStatus::feedRateChanged, this, [this] { updateFeedRate(); });
    connect(status, &controller::CncStatus::spindleSpeedChanged, this,
        [this] { updateSpindleSpeed(); });
    connect(status, &controller::CncStatus::realSpindleSpeedChanged, this,
        [this] { updateRealSpindleSpeed(); });
    connect(status, &controller::CncStatus::machinePosChanged, this,
        [this] { updateMachinePosition(); });
    connect(cncInfo(), &controller::CncInfo::stateChanged, this, [this] { updateAll(); });
    connect(
        workPosition(), &controller::WorkPosition::changed, this, [this] { updateWorkPosition(); });
    connect(config(), &Config::changed, this, [this](const Config::SPtr &difference) {
        if (difference)
            onConfigChanged(difference.data());
    });

    ui->line_state->setConnection(controller());
    // The signals report only later changes, so what the controller already holds is read once
    // here.
    updateAll();
}

void CncStatusSystem::applySettings()
{
    const MainSettings *settings = mainSettings();
    if (!settings)
        return;
    const int shown = qPopulationCount(quint32(settings->showAxis()) & 0x3f);
    ui->w_axis2->setVisible(shown > firstGridAxes);
}

void CncStatusSystem::updateAll()
{
    updateFeedRate();
    updateSpindleSpeed();
    updateRealSpindleSpeed();
    updateWorkPosition();
    updateMachinePosition();
    updateEncoderValues();
    updateDeviceKind();
    // For a valid device this rebuilds the encoder rows at each call, as the number of channels
    // may have changed with the device.
    setEncodersShown(cncInfo()->isValid());
    // Has to follow updateDeviceKind(), which shows the tool widgets by the kind of device alone.
    // updateToolMode() then hides them again for a tool mode that has no display.
    onConfigChanged(config());
}

void CncStatusSystem::updateFeedRate()
{
    const controller::CncStatus *status = cncStatus();
    setTruncated(ui->sb_feedRate, status->feedRate());
    // A moving axis the machine does not have keeps the last unit.
    if (const controller::Axis *axis = controller()->axes->at(status->movingAxis()))
        ui->lbl_feedRateUnits->setText(axis->unitsText() + QLatin1Char('/') + tr("min"));
}

void CncStatusSystem::updateSpindleSpeed()
{
    setTruncated(ui->sb_spindleSpeed, cncStatus()->spindleSpeed());
}

void CncStatusSystem::updateRealSpindleSpeed()
{
    const Config *configuration = config();
    // Until the configuration holds this key, both the value and the visibility of the box stay as
    // they are.
    if (!configuration->contains(ConfigKeys::SPINDLE_SYNC))
        return;
    const bool synchronised = intValue(*configuration, ConfigKeys::SPINDLE_SYNC) != 0;
    const std::optional<double> &measured = cncStatus()->realSpindleSpeed();
    if (measured)
        setTruncated(ui->sb_realSpindleSpeed, *measured);
    // The measured speed is shown only if synchronisation is on and the status holds a
    // measurement; the value is set before the box appears.
    ui->sb_realSpindleSpeed->setVisible(synchronised && measured.has_value());
}

void CncStatusSystem::updateMachinePosition()
{
    const Vector6D &position = cncStatus()->machinePos();
    // A row's place in the vector is its axis number in the position, so the rows must stay in
    // axis order and never exceed the six components.
    for (std::size_t axis = 0; axis < m_axisRows.size(); ++axis)
        setShown(m_axisRows[axis]->machineValue, double(position[int(axis)]));
    // The unit follows the axis that moved even while the feed stays the same.
    updateFeedRate();
}

void CncStatusSystem::updateWorkPosition()
{
    const Vector6D &position = workPosition()->position();
    for (std::size_t axis = 0; axis < m_axisRows.size(); ++axis)
        setShown(m_axisRows[axis]->workValue, double(position[int(axis)]));
}

void CncStatusSystem::updateToolMode()
{
    const Config *configuration = config();
    if (!configuration->contains(ConfigKeys::TOOL_MODE))
        return;
    bool shown = true;
    switch (configuration->toolMode()) {
    case controller::Tool::Milling:
    case controller::Tool::Lathe:
        ui->lbl_tool->setText(tr("Spindle:"));
        ui->lbl_units->setText(tr("rpm"));
        break;
    case controller::Tool::Laser:
        ui->lbl_tool->setText(tr("Laser:"));
        ui->lbl_units->clear();
        break;
    // Any other mode hides the tool widgets and leaves their texts untouched.
    default:
        shown = false;
        break;
    }
    // A directly connected extension board has no tool at all.
    ui->w_toolUnits->setVisible(shown && !cncInfo()->isExtensionBoard());
}

void CncStatusSystem::onConfigChanged(const Config *configuration)
{
    // The argument only decides which updates run: it is the full configuration from updateAll()
    // and a difference from the change signal. The update methods themselves read the full
    // configuration.
    if (!configuration)
        return;
    if (configuration->contains(ConfigKeys::TOOL_MODE))
        updateToolMode();
    if (configuration->contains(ConfigKeys::SPINDLE_SYNC))
        updateRealSpindleSpeed();
}

void CncStatusSystem::updateDeviceKind()
{
    const bool controllerShown = !cncInfo()->isExtensionBoard();
    ui->w_feedRate->setVisible(controllerShown);
    ui->w_toolUnits->setVisible(controllerShown);
    ui->w_coordinates->setVisible(controllerShown);
}

void CncStatusSystem::initAxisRows()
{
    m_axisRows.clear();
    const controller::Axes *axes = controller()->axes.object();
    for (int index = 0; index < statusAxisCount; ++index) {
        auto row = std::make_unique<AxisRow>();
        row->grid = index < firstGridAxes ? ui->gridLayoutAxis1 : ui->gridLayoutAxis2;
        // Both grids start at row 1, below the headings in row 0: index 3 goes to row 4 of the
        // first grid, index 4 to row 1 of the second.
        row->gridRow = index < firstGridAxes ? index + 1 : index - firstGridAxes + 1;
        row->axis = axes ? axes->at(index) : nullptr;
        const QString name = row->axis ? row->axis->name() + QLatin1Char(':') : QString();
        row->nameLabel = createLabel(name, Qt::AlignCenter);
        row->machineValue = createValueSpinBox(3);
        row->workValue = createValueSpinBox(3);
        row->unitLabel = createLabel(
            row->axis ? row->axis->unitsText() : QString(), Qt::AlignLeft | Qt::AlignVCenter);
        row->grid->addWidget(row->nameLabel, row->gridRow, 0, Qt::AlignCenter);
        row->grid->addWidget(row->machineValue, row->gridRow, 1, Qt::AlignCenter);
        row->grid->addWidget(row->workValue, row->gridRow, 2, Qt::AlignCenter);
        row->grid->addWidget(row->unitLabel, row->gridRow, 3);
        if (controller::Axis *axis = row->axis) {
            AxisRow *target = row.get();
            connect(axis, &controller::Axis::changed, &row->context,
                [target] { target->setVisible(target->axis->isEnabled()); });
            connect(axis, &controller::Axis::typeChanged, &row->context,
                [target] { target->unitLabel->setText(target->axis->unitsText()); });
            // The signal covers later changes only, so the present state is applied here. This
            // comes after addWidget(), since a widget without a parent would open as a window of
            // its own when made visible.
            row->setVisible(axis->isEnabled());
        }
        m_axisRows.push_back(std::move(row));
    }
    for (QGridLayout *grid : { ui->gridLayoutAxis1, ui->gridLayoutAxis2 }) {
        grid->addWidget(createLabel(tr("Machine"), Qt::AlignCenter), 0, 1);
        grid->addWidget(createLabel(tr("Work"), Qt::AlignCenter), 0, 2);
    }
}

void CncStatusSystem::setEncodersShown(bool show)
{
    controller::CncStatus *status = cncStatus();
    if (!show) {
        ui->w_encoders->hide();
        // While the encoders are hidden, status reports need not reach their rows. The connection
        // is made again when they are next shown.
        disconnect(status, &controller::CncStatus::encoderChanged, this,
            &CncStatusSystem::updateEncoderValues);
        return;
    }
    const int channels = cncInfo()->encodersCount();
    ui->w_encoders->setVisible(channels >= 1);
    if (channels >= 1)
        rebuildEncoderRows();
    // This runs at every updateAll() of a valid device, and the unique connection keeps the
    // repeats from adding up. Qt can recognise a repeat only for a member function, so a lambda
    // would not do here.
    connect(status, &controller::CncStatus::encoderChanged, this,
        &CncStatusSystem::updateEncoderValues, Qt::UniqueConnection);
    // Freshly built rows hold no values yet; they are filled from the present status without
    // waiting for the next report.
    updateEncoderValues();
}

void CncStatusSystem::rebuildEncoderRows()
{
    // The old rows must be gone before new ones are added. A row clears its grid row by number
    // when destroyed, so a late destruction would take the new widgets of the same channel with
    // it.
    clearEncoderRows();
    // A board that reports 20 encoders gets 16 rows.
    const int channels = std::min(cncInfo()->encodersCount(), maxEncoderRows);
    controller::Axes *axes = controller()->axes.object();
    for (int channel = 1; channel <= channels; ++channel) {
        auto row = std::make_unique<EncoderRow>(channel, axes, ui->gl_encoderGreed);
        // From the seventh channel on there are no keys, and adding the index would reach keys of
        // something else. Such a row keeps "-" as its binding and has no units, but still shows
        // its values.
        if (row->index < configuredEncoders) {
            EncoderRow *target = row.get();
            connect(config(), &Config::changed, &row->context,
                [target](const Config::SPtr &difference) {
                    if (difference)
                        target->applyConfig(*difference);
                });
            // Later differences come through the connection above; the settings already in force
            // have to be applied once by hand.
            row->applyConfig(*config());
        }
        m_encoderRows.push_back(std::move(row));
    }
}

void CncStatusSystem::clearEncoderRows() { m_encoderRows.clear(); }

void CncStatusSystem::updateEncoderValues()
{
    const controller::CncStatus *status = cncStatus();
    // With no rows built this does nothing, so it may be called before the encoders are shown, as
    // updateAll() does.
    for (const auto &row : m_encoderRows)
        row->showValues(*status);
}
