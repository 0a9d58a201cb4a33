#include "extentionstatus.h"

#include "devicestatus.h"
#include "iostate.h"
#include "statusfields.h"

#include <QDebug>
#include <QLoggingCategory>

namespace controller {

namespace {

// The state tables are long; they are written out only when someone logs.
bool extentionDebugEnabled() { return QLoggingCategory::defaultCategory()->isDebugEnabled(); }

} // namespace

ExtentionStatus::ExtentionStatus(QObject *parent)
    : QObject(parent)
    , m_status(DeviceStatus::DISCONECTED)
    , m_inputs(new BoardInputsState)
    , m_outputs(new BoardOutputsState)
{
    // Scripts read every board pin from the first report on.
    m_inputs->reset();
    m_outputs->reset();
    connect(m_inputs.data(), &IOState::changed, this, [this] {
        if (extentionDebugEnabled()) {
            qDebug() << "[ext.status]"
                     << "Ext. board inputs changed:" << m_inputs->pinStates();
        }
        Q_EMIT inputsChanged();
    });
    connect(m_outputs.data(), &IOState::changed, this, [this] {
        if (extentionDebugEnabled()) {
            qDebug() << "[ext.status]"
                     << "Ext. board outputs changed:" << m_outputs->pinStates();
        }
        Q_EMIT outputsChanged();
    });
}

ExtentionStatus::~ExtentionStatus() = default;

BoardInputsState *ExtentionStatus::inputs() const { return m_inputs.data(); }

BoardOutputsState *ExtentionStatus::outputs() const { return m_outputs.data(); }

void ExtentionStatus::update(const QString &line)
{
    StatusFields fields;
    if (fields.split(line)) {
        update(fields[StatusFields::BoardState], fields[StatusFields::BoardInputs],
            fields[StatusFields::BoardOutputs]);
    }
}

void ExtentionStatus::update(
    const QStringRef &state, const QStringRef &inputs, const QStringRef &outputs)
{
    const int newStatus
        = state.isNull() ? DeviceStatus::DISCONECTED : DeviceStatus::fromReportText(state);
    // The board's sets hold only their own names, so the tokens of any
    // letter give the board's I and O pins.
    m_inputs->assignReported(inputs);
    m_outputs->assignReported(outputs);
    if (newStatus != m_status) {
        m_status = newStatus;
        Q_EMIT statusChanged();
    }
}

} // namespace controller
