#include "pinstatus.h"

#include "ui_pinstatus.h"

#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/status/iosignal.h"
#include "controller/status/iosignallist.h"
#include "controller/status/iostate.h"
#include "gui/guihelpers.h"
#include "gui/labelindicator.h"
#include "gui/toggleswitch.h"
#include "ui/panels/rtcommandlist.h"

#include <QGridLayout>
#include <QLabel>
#include <QVarLengthArray>

#include <algorithm>

namespace {

constexpr int valueColumn = 2;
const char adcProperty[] = "data";
const char adcNumberProperty[] = "number";
const QString adcMark = QStringLiteral("adc");
// The count comes from the board's own report; no board has more.
constexpr int maxAdcRows = 16;

// Rows in use: the last row that holds anything, plus one. A grid never
// gives rows back, so this, not rowCount(), says where the next row goes;
// rebuilds then reuse the same rows instead of growing the grid for ever.
int usedRowCount(QGridLayout *grid)
{
    int used = 0;
    for (int index = 0; index < grid->count(); ++index) {
        int row = 0;
        int column = 0;
        int rowSpan = 0;
        int columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        used = std::max(used, row + rowSpan);
    }
    return used;
}

// Every row but the header.
void clearGridRows(QGridLayout *grid)
{
    for (int row = usedRowCount(grid) - 1; row >= 1; --row)
        clearGridLayoutRow(grid, row);
}

// The widgets of that class in the value column below the header, in no
// particular order: one pass over the grid's items, as every report asks.
template <class Widget> QVarLengthArray<Widget *, 48> valueWidgets(QGridLayout *grid)
{
    QVarLengthArray<Widget *, 48> widgets;
    for (int index = 0; index < grid->count(); ++index) {
        int row = 0;
        int column = 0;
        int rowSpan = 0;
        int columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        if (row < 1 || column != valueColumn)
            continue;
        if (auto *widget = qobject_cast<Widget *>(grid->itemAt(index)->widget()))
            widgets.append(widget);
    }
    return widgets;
}

// A lamp driven only by its pin's text is on exactly while it shows one, so
// the same text needs nothing (most lamps keep their state from one report
// to the next). A lamp repaints at once when it changes; here it is painted
// with the rest of the page on the next turn instead, so a report costs no
// paint of its own for each pin.
void showState(LabelIndicator *lamp, int pin, const QString &text)
{
    if (lamp->text() == text)
        return;
    lamp->setUpdatesEnabled(false);
    lamp->updateState(pin, text, false);
    lamp->setUpdatesEnabled(true);
}

// A switch slides on its own time.
void showState(ToggleSwitch *toggle, int pin, const QString &text)
{
    toggle->updateState(pin, text, false);
}

// Each lamp or switch takes the state of its own pin; pins the state lacks
// stay as they are.
template <class Widget> void applyStates(QGridLayout *grid, const controller::IOState *state)
{
    if (!state)
        return;
    const QMap<int, QString> states = state->states();
    for (Widget *widget : valueWidgets<Widget>(grid)) {
        const auto found = states.constFind(widget->id());
        if (found != states.constEnd())
            showState(widget, found.key(), found.value());
    }
}

} // namespace

PinStatus::PinStatus(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::PinStatus>())
{
    ui->setupUi(this);
}

PinStatus::~PinStatus() = default;

void PinStatus::setInputSignals(InputSignalList *signalList)
{
    if (m_inputSignals == signalList)
        return;
    if (m_inputSignals)
        m_inputSignals->deleteLater();
    m_inputSignals = signalList;
}

void PinStatus::setOutputSignals(OutputSignalList *signalList)
{
    if (m_outputSignals == signalList)
        return;
    if (m_outputSignals)
        m_outputSignals->deleteLater();
    m_outputSignals = signalList;
}

void PinStatus::setColors(const QColor &inputColor, const QColor &outputColor)
{
    m_inputColor = inputColor;
    m_outputColor = outputColor;
}

void PinStatus::updateDeviceInfo(const controller::CncInfo *info)
{
    if (m_inputSignals)
        m_inputSignals->availableSignals(info);
    if (m_outputSignals) {
        m_outputSignals->availableSignals(info);
        m_outputSignals->addExtraSignals(info);
    }
    setSwitchesDisabled(info && info->isExtensionBoard());
}

void PinStatus::setSwitchesDisabled(bool disabled)
{
    m_switchesDisabled = disabled;
    for (QWidget *widget : valueWidgets<QWidget>(ui->gl_outputGrid))
        widget->setEnabled(!disabled);
}

void PinStatus::updateConfig(const controller::config::Config *config)
{
    if (config) {
        if (m_inputSignals)
            m_inputSignals->load(*config);
        if (m_outputSignals)
            m_outputSignals->load(*config);
    }
    rebuildInputRows();
    rebuildOutputRows();
}

void PinStatus::rebuildInputRows()
{
    clearGridRows(ui->gl_inputGrid);
    if (m_inputSignals)
        addSignalRows(m_inputSignals->signals(), ui->gl_inputGrid, false);
}

void PinStatus::rebuildOutputRows()
{
    clearGridRows(ui->gl_outputGrid);
    if (m_outputSignals)
        addSignalRows(m_outputSignals->signals(), ui->gl_outputGrid, true);
}

void PinStatus::addSignalRows(const QList<IOSignal *> &signalList, QGridLayout *grid, bool outputs)
{
    int row = usedRowCount(grid);
    for (const IOSignal *signal : signalList) {
        const int pin = signal->indexText().toInt();
        grid->addWidget(createPortLabel(signal), row, 0, Qt::AlignCenter);
        grid->addWidget(outputs ? createOutputSwitch(pin) : createInputIndicator(pin), row,
            valueColumn, Qt::AlignCenter);
        ++row;
    }
}

QWidget *PinStatus::createPortLabel(const IOSignal *signal) const
{
    const QString name = signal->name();
    auto *label = new QLabel(QStringLiteral("%1%2").arg(
        signal->description(), name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(name)));
    label->setScaledContents(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(160, 30);
    return label;
}

QWidget *PinStatus::createInputIndicator(int pin)
{
    auto *indicator = new LabelIndicator(this, 0, 30, 15, QString());
    indicator->setId(pin);
    indicator->setColor(m_inputColor, LabelIndicator::ActiveColor);
    return indicator;
}

QWidget *PinStatus::createOutputSwitch(int pin)
{
    auto *toggle = new ToggleSwitch(this);
    toggle->setId(pin);
    toggle->setCheckedColor(m_outputColor);
    toggle->setEnabled(!m_switchesDisabled);
    connect(toggle, &QAbstractButton::clicked, this, [this, pin] { onSwitchClicked(pin); });
    return toggle;
}

void PinStatus::addAdcRows(int count)
{
    QGridLayout *grid = ui->gl_inputGrid;
    int row = usedRowCount(grid);
    for (int channel = 1; channel <= std::min(count, maxAdcRows); ++channel, ++row) {
        auto *name = new QLabel(QStringLiteral("AIN%1").arg(channel));
        name->setAlignment(Qt::AlignCenter);
        auto *value = new QLabel(QStringLiteral("0.0"));
        value->setAlignment(Qt::AlignCenter);
        value->setProperty(adcProperty, adcMark);
        value->setProperty(adcNumberProperty, channel - 1);
        grid->addWidget(name, row, 0, Qt::AlignCenter);
        grid->addWidget(value, row, valueColumn, Qt::AlignCenter);
    }
}

void PinStatus::updateInputs(const controller::IOState *state)
{
    applyStates<LabelIndicator>(ui->gl_inputGrid, state);
}

void PinStatus::updateOutputs(const controller::IOState *state)
{
    applyStates<ToggleSwitch>(ui->gl_outputGrid, state);
}

void PinStatus::updateAdcValues(const QList<double> &values)
{
    for (QLabel *label : valueWidgets<QLabel>(ui->gl_inputGrid)) {
        if (label->property(adcProperty).toString() != adcMark)
            continue;
        const int number = label->property(adcNumberProperty).toInt();
        if (number >= 0 && number < values.size())
            label->setText(tr("%1 V").arg(values.at(number), 0, 'g'));
    }
}

void PinStatus::onSwitchClicked(int pin)
{
    if (!m_outputSignals || !m_commandList)
        return;
    const int position = pin - 1;
    if (position < 0 || position >= m_outputSignals->count())
        return;
    const IOSignal *signal = m_outputSignals->at(position);
    m_commandList->command(pin, signal->contact() || m_defaultOn);
}
