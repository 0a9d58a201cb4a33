// Decoding of the controller's status report, "<State|Field:v1,v2|...>".
// Each field is searched for anywhere in the line and its first match counts,
// so field order does not matter and unknown fields are passed over.
#include "cncstatus.h"
#include "extentionstatus.h"
#include "iostate.h"

#include <QRegularExpression>
#include <QVector>

#include <cmath>
#include <utility>

namespace controller {

namespace {

// Compiled once: the parser runs for every status poll on the GUI thread.
struct Fields
{
    static QRegularExpression expression(const char *pattern)
    {
        return QRegularExpression(QString::fromLatin1(pattern));
    }

    const QRegularExpression state = expression("<([^,^>^|]*)");
    const QRegularExpression machinePos = expression("MPos:([^>|]*)");
    const QRegularExpression workOffset = expression("WCO:([^>|]*)");
    const QRegularExpression feedAndSpeed = expression("FS:([^,]*),([^,^|^>]*)(?:,([^,^|^>]*))?");
    const QRegularExpression buffer = expression("Bf:(\\d+),(\\d+)");
    const QRegularExpression mpg = expression("MPG:(\\d+)");
    const QRegularExpression uptime = expression("UPTIME:(\\d+)");
    const QRegularExpression sysFlags = expression("Sys:(\\d+)");
    const QRegularExpression homing = expression("H:(\\d+)(,{0,1})(\\d*)");
    const QRegularExpression overrides = expression("Ov:([^,]*),([^,]*),([^,^>^|]*)");
    const QRegularExpression accessories = expression("A:([^,^>^|]+)");
    // '>' ends the values too: otherwise, with THC last in the report, the
    // closing bracket would spoil the arc voltage or the signals text.
    const QRegularExpression thc = expression("THC:([^,|>]*),([^,|>]*),([^,|>]*),([^,|>]*),"
                                              "([^,|>]*),([^,|>]*)(?:,([^|>]*))?");
    const QRegularExpression inputPins = expression("Pn:([^|^>]*)");
    const QRegularExpression adc = expression("Adc:([^|^>|]*)");
    const QRegularExpression encoderPositions = expression("EncPos:([^>|]*)");
    const QRegularExpression encoderErrors = expression("EncErr:([^>|]*)");
    const QRegularExpression encoderVelocities = expression("EncVel:([^>|]*)");
    const QRegularExpression encoderAlarm = expression("EncAlm:([^>|]*)");
    const QRegularExpression tool = expression("T:([^>|]*)");
    const QRegularExpression outputPins = expression("Op:([^>|]*)");
};

const Fields &fields()
{
    static const Fields compiled;
    return compiled;
}

const QLatin1Char comma(',');

Vector6D toVector6D(const QStringRef &text)
{
    const QVector<QStringRef> parts = text.split(comma);
    Vector6D vector;
    if (parts.size() < 3)
        return vector;
    for (int i = 0; i < parts.size() && i < Vector6D::size; ++i)
        vector[i] = parts[i].toFloat();
    return vector;
}

QList<double> toDoubleList(const QStringRef &text, const QString &separator)
{
    QList<double> values;
    const QVector<QStringRef> parts = text.split(separator);
    values.reserve(parts.size());
    for (const QStringRef &part : parts)
        values.append(part.toDouble());
    return values;
}

// Noise of an unconnected analog input reads as 0.
double analogValue(const QStringRef &text)
{
    const double value = text.toDouble();
    return value - 0.02 > 1e-9 ? value : 0.0;
}

} // namespace

Vector6D parseVector6D(const QString &text) { return toVector6D(QStringRef(&text)); }

QList<double> CncStatus::parseDoubleList(const QString &text, const QString &separator)
{
    return toDoubleList(QStringRef(&text), separator);
}

bool CncStatus::handleResponseLine(const QString &line)
{
    const Fields &field = fields();
    QRegularExpressionMatch match = field.state.match(line);
    if (match.hasMatch()) {
        const bool wasValid = isValid();
        m_status.setValue(DeviceStatus::fromReportText(match.captured(1)));
        if (isValid() != wasValid)
            Q_EMIT validityChanged();
    }

    match = field.machinePos.match(line);
    if (match.hasMatch())
        applyMachinePos(toVector6D(match.capturedRef(1)));

    match = field.workOffset.match(line);
    if (match.hasMatch())
        m_workOffset.setValue(toVector6D(match.capturedRef(1)));

    match = field.feedAndSpeed.match(line);
    if (match.hasMatch()) {
        m_feedRate.setValue(match.capturedRef(1).toDouble());
        m_spindleSpeed.setValue(match.capturedRef(2).toDouble());
        const QStringRef measured = match.capturedRef(3);
        m_realSpindleSpeed.setValue(
            measured.isEmpty() ? std::nullopt : std::optional(measured.toDouble()));
    }

    // Free space is sampled only at rest, so that the maxima stand for an empty buffer.
    if (isIdle()) {
        match = field.buffer.match(line);
        if (match.hasMatch()) {
            m_freePlannerBlocksCount.setValue(match.capturedRef(1).toInt());
            m_bufferSize.setValue(match.capturedRef(2).toInt());
        }
    }

    match = field.mpg.match(line);
    if (match.hasMatch())
        m_mpg.setValue(MpgSource(match.capturedRef(1).toInt()));

    match = field.uptime.match(line);
    if (match.hasMatch())
        m_uptime.setValue(static_cast<unsigned long>(match.capturedRef(1).toLong()));

    match = field.sysFlags.match(line);
    if (match.hasMatch())
        m_sysFlags.setValue(
            Bitset<unsigned long>(static_cast<unsigned long>(match.capturedRef(1).toLong())));

    match = field.homing.match(line);
    if (match.hasMatch()) {
        const QStringRef mask = match.capturedRef(3);
        setHoming(match.capturedRef(1).toLongLong() != 0, mask.isEmpty() ? -1 : mask.toInt());
    }

    match = field.overrides.match(line);
    if (match.hasMatch()) {
        m_feedOverride.setValue(match.capturedRef(1).toInt());
        m_rapidOverride.setValue(match.capturedRef(2).toInt());
        m_spindleOverride.setValue(match.capturedRef(3).toInt());
        // The controller leaves out the accessories when all are off.
        applyAccessories(field.accessories.match(line));
    }

    applyThc(field.thc.match(line));

    match = field.inputPins.match(line);
    m_inputs->assignReported(match.hasMatch() ? match.capturedRef(1) : QStringRef());

    applyAdc(field.adc.match(line));

    const std::pair<const QRegularExpression *, Attr<QList<double>> *> encoderLists[] = {
        { &field.encoderPositions, &m_encoderPositions },
        { &field.encoderErrors, &m_encoderErrors },
        { &field.encoderVelocities, &m_encoderVelocities },
    };
    for (const auto &[expression, attribute] : encoderLists) {
        match = expression->match(line);
        if (match.hasMatch())
            attribute->setValue(toDoubleList(match.capturedRef(1), QStringLiteral(",")));
    }
    match = field.encoderAlarm.match(line);
    if (match.hasMatch())
        m_encoderAlarm.setValue(match.capturedRef(1).toInt());

    match = field.tool.match(line);
    if (match.hasMatch()) {
        const QVector<QStringRef> parts = match.capturedRef(1).split(comma);
        const int second = parts.size() > 1 ? parts[1].toInt() : 0;
        m_currentTool.setValue(qMakePair(parts[0].toInt(), second));
    }

    match = field.outputPins.match(line);
    m_outputs->assignReported(match.hasMatch() ? match.capturedRef(1) : QStringRef());

    m_extBoard->update(line);
    return true;
}

void CncStatus::applyMachinePos(const Vector6D &position)
{
    // The first axis whose coordinate moved names the unit of the feed shown.
    const Vector6D &last = m_machinePos.value();
    for (int axis = 0; axis < Vector6D::size; ++axis) {
        const float delta = position[axis] - last[axis];
        if (!(std::fabs(double(delta)) < 1e-7)) {
            m_movingAxis = axis;
            break;
        }
    }
    m_machinePos.setValue(position);
}

void CncStatus::applyAccessories(const QRegularExpressionMatch &field)
{
    if (!field.hasMatch()) {
        m_flood.setValue(false);
        m_mist.setValue(false);
        m_spindleCw.setValue(false);
        m_spindleCcw.setValue(false);
        m_accessoryState.setValue(QString());
        m_toolWorking.setValue(false);
        return;
    }
    const QString text = field.captured(1);
    m_spindleCw.setValue(text.contains(QLatin1Char('S')));
    m_spindleCcw.setValue(text.contains(QLatin1Char('C')));
    m_flood.setValue(text.contains(QLatin1Char('F')));
    m_mist.setValue(text.contains(QLatin1Char('M')));
    m_accessoryState.setValue(text);
    m_toolWorking.setValue(m_spindleCw.value() || m_spindleCcw.value());
}

void CncStatus::applyThc(const QRegularExpressionMatch &field)
{
    // A report without the field means no torch-height values: all zero.
    const auto value = [&field](int group) {
        return field.hasMatch() ? field.capturedRef(group) : QStringRef();
    };
    m_thcRate.setValue(value(1).toInt());
    m_thcMinFeedRate.setValue(value(2).toInt());
    m_thcMinHeight.setValue(value(3).toInt());
    m_thcMaxHeight.setValue(value(4).toInt());
    m_thcAbsRate.setValue(value(5).toInt());
    m_thcArcVoltage.setValue(value(6).toDouble());
    m_thcSignals.setValue(value(7).toString());
}

void CncStatus::applyAdc(const QRegularExpressionMatch &field)
{
    QList<double> values;
    if (field.hasMatch()) {
        // Values beyond the board's inputs are cut.
        const QVector<QStringRef> parts = field.capturedRef(1).split(comma);
        for (int k = 0; k < parts.size() && k < InputsState::analogInputs; ++k) {
            values.append(analogValue(parts[k]));
            m_inputs->setAnalogValue(values.size(), values.last());
        }
    }
    m_adcValues.setValue(values);
}

} // namespace controller
