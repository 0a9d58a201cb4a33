#include "extentionstatus.h"

#include "devicestatus.h"
#include "iostate.h"

#include <QDebug>
#include <QRegularExpression>

namespace controller {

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
        qDebug() << "[ext.status]"
                 << "Ext. board inputs changed:" << m_inputs->pinStates();
        Q_EMIT inputsChanged();
    });
    connect(m_outputs.data(), &IOState::changed, this, [this] {
        qDebug() << "[ext.status]"
                 << "Ext. board outputs changed:" << m_outputs->pinStates();
        Q_EMIT outputsChanged();
    });
}

ExtentionStatus::~ExtentionStatus() = default;

BoardInputsState *ExtentionStatus::inputs() const { return m_inputs.data(); }

BoardOutputsState *ExtentionStatus::outputs() const { return m_outputs.data(); }

void ExtentionStatus::update(const QString &line)
{
    static const QRegularExpression stateField(QStringLiteral("Xs:([^>|]*)"));
    static const QRegularExpression inputsField(QStringLiteral("Xi:([^|^>]*)"));
    static const QRegularExpression outputsField(QStringLiteral("Xo:([^>|]*)"));

    const QRegularExpressionMatch state = stateField.match(line);
    const int newStatus = state.hasMatch() ? DeviceStatus::fromReportText(state.captured(1))
                                           : DeviceStatus::DISCONECTED;

    // The board's sets hold only their own names, so the tokens of any
    // letter give the board's I and O pins.
    const QRegularExpressionMatch inputsMatch = inputsField.match(line);
    m_inputs->assignReported(inputsMatch.hasMatch() ? inputsMatch.capturedRef(1) : QStringRef());
    const QRegularExpressionMatch outputsMatch = outputsField.match(line);
    m_outputs->assignReported(outputsMatch.hasMatch() ? outputsMatch.capturedRef(1) : QStringRef());

    if (newStatus != m_status) {
        m_status = newStatus;
        Q_EMIT statusChanged();
    }
}

} // namespace controller
