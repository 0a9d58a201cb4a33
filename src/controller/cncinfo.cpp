/*
 * Keeps the board's identity and capabilities: the setters turn raw reply values into bounded
 * counts, enum values and bit masks, and the queries answer from the stored fields. Storing a
 * value announces nothing. Validity is a separate step: after the version texts are set,
 * updateValidity checks them and goes through setValid, the one place that emits stateChanged.
 * clear takes the same way out, so listeners hear of both transitions.
 */
#include "cncinfo.h"

#include "axisid.h"

#include <QDebug>
#include <QMetaEnum>
#include <QRegularExpression>

#include <algorithm>

namespace controller {

// The first differing part decides: 4.4.40 against 4.5.1 ties on major, gives -1 on minor, and
// micro is not looked at.
int FirmwareVersion::compare(const FirmwareVersion &other) const
{
    const auto ordering = [](int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); };
    if (const int result = ordering(m_major, other.m_major))
        return result;
    if (const int result = ordering(m_minor, other.m_minor))
        return result;
    return ordering(m_micro, other.m_micro);
}

CncInfo::CncInfo(QObject *parent)
    : QObject(parent)
{ }

CncInfo::~CncInfo() = default;

bool CncInfo::isAutosquared(int axis) const
{
    // An unreported mask is -1, which has every bit set, so without the first test all axes would
    // read as autosquared. The range test keeps the shift within the mask's axis bits.
    if (!hasAutosquaringMask() || axis < X || axis > C)
        return false;
    return (m_autosquaringMask >> axis) & 1;
}

bool CncInfo::isNotKvtModel() const
{
    return m_modelId != DeviceId::KVT_A1 && m_modelId != DeviceId::KVT_A2;
}

bool CncInfo::hasInputName(const QString &name) const
{
    // setInputNames stores names in lower case, so the name asked for is lowered to match.
    return m_inputNames.contains(name.toLower());
}

QString CncInfo::modelName() const
{
    QString name = QString::fromLatin1(
        QMetaEnum::fromType<DeviceId>().valueToKey(static_cast<int>(m_modelId)));
    if (m_modelId != DeviceId::NOT_INITIALIZED)
        name.replace(QLatin1Char('_'), QLatin1Char('-'));
    return name;
}

QString CncInfo::uniqueId() const
{
    return QStringLiteral("%1_%2").arg(m_boardName, m_boardSerial);
}

void CncInfo::setSerialNumber(quint32 serialNumber)
{
    m_serialNumber = serialNumber;
    qDebug() << "[cnc_info]"
             << "Serial number:" << serialNumber;
}

void CncInfo::setModelId(int modelId)
{
    // valueToKey returns null for a number outside the enum, so 8 is stored as NOT_INITIALIZED
    // while the log still shows 8.
    const bool isModel = QMetaEnum::fromType<DeviceId>().valueToKey(modelId) != nullptr;
    m_modelId = isModel ? DeviceId(modelId) : DeviceId::NOT_INITIALIZED;
    qDebug() << "[cnc_info]"
             << "Model ID:" << modelId;
}

// Works from the raw id, not from m_modelId: an id that is no model, such as 8, still makes the
// board a CONTROLLER.
void CncInfo::setDeviceType(int modelId)
{
    m_deviceType = modelId == static_cast<int>(DeviceId::ZOR_Q) ? DeviceType::EXTENSION_BOARD
                                                                : DeviceType::CONTROLLER;
}

void CncInfo::setAxesCount(int count) { m_axesCount = std::clamp(count, 1, 6); }

bool CncInfo::setFirmwareVersion(int major, int minor, int micro)
{
    m_firmwareVersion = FirmwareVersion(major, minor, micro);
    m_firmwareVersionText = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(micro);
    // The text is already stored here, so a version such as 4.4.39 returns false and yet counts as
    // known in updateValidity.
    return m_firmwareVersion.compare(minimumFirmwareVersion()) >= 0;
}

void CncInfo::setAutosquaringMask(const QString &axes)
{
    // Starting from 0 replaces the -1 of an unreported mask, so even an empty text means
    // "reported, no axis". Letters of the axes with indexes 1 and 2 give 2 + 4 = 6.
    m_autosquaringMask = 0;
    for (int axis = X; axis <= C; ++axis) {
        if (axes.contains(axisIdToString(AxisId(axis))))
            m_autosquaringMask |= 1 << axis;
    }
}

void CncInfo::setOutputLetters(const QString &letters)
{
    const QString text = letters.trimmed().toUpper();
    const std::pair<QChar, quint32> bits[] = {
        { QLatin1Char('S'), OutputS },
        { QLatin1Char('R'), OutputR },
        { QLatin1Char('M'), OutputM },
        { QLatin1Char('F'), OutputF },
    };
    // Touches these four bits alone. "rm" becomes "RM", which sets 0x2 and 0x4 and clears 0x1 and
    // 0x8.
    for (const auto &[letter, bit] : bits) {
        if (text.contains(letter))
            m_outputFlags |= bit;
        else
            m_outputFlags &= ~bit;
    }
}

void CncInfo::setInputs(const QString &inputs)
{
    bool isCount = false;
    const int count = inputs.toInt(&isCount, 10);
    // An empty text fails the conversion too, and ends as a list without names and a count of 0.
    // As numbers, "50" is kept as 40 and "-1" as 0, both with a warning.
    if (!isCount) {
        setInputNames(inputs);
        return;
    }
    m_inputsCount = std::clamp(count, 0, maxInputs);
    if (m_inputsCount != count)
        qWarning() << "[cnc_info]"
                   << "DIN count" << count << "is out of range; kept" << m_inputsCount;
}

void CncInfo::setInputNames(const QString &names)
{
    // The digits are optional, so a bare "I" counts as a name; a lower-case "i" does not match.
    static const QRegularExpression namePattern(QStringLiteral("[I][0-9]*"));
    m_inputNames.clear();
    int count = 0;
    QRegularExpressionMatchIterator it = namePattern.globalMatch(names);
    // Stops at the first name beyond the bound: the rest of the text is never
    // scanned, and the duplicate check runs over a short list.
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (count == maxInputs) {
            qWarning() << "[cnc_info]"
                       << "DIN lists more than" << maxInputs << "inputs; the rest is ignored";
            break;
        }
        addInputName(match.captured(0).toLower());
        ++count;
    }
    // Counts matches, not list entries: "I1 I2 I2" gives a count of 3 and the names i1 and i2.
    m_inputsCount = count;
}

void CncInfo::addInputName(const QString &name)
{
    if (m_inputNames.size() < maxInputs && !m_inputNames.contains(name))
        m_inputNames.append(name);
}

bool CncInfo::updateValidity()
{
    if (m_valid)
        return true;
    const QString undefined = undefinedText();
    // A text counts as unknown while it equals the placeholder, so an empty text that was set
    // counts as known.
    const bool valid = m_grblVersion != undefined && m_firmwareVersionText != undefined
        && m_firmwareRevision != undefined && m_buildDate != undefined && m_buildTime != undefined;
    if (valid)
        setValid(true);
    return valid;
}

void CncInfo::setValid(bool valid)
{
    if (m_valid == valid)
        return;
    // Stored before the signal, so a slot that calls isValid sees the new value.
    m_valid = valid;
    Q_EMIT stateChanged(valid);
}

void CncInfo::clear()
{
    // Reset everything but the flag, so that setValid announces a real change.
    const bool wasValid = m_valid;
    // Assigns just the CncInfoState part of this object, so a field added there is reset without a
    // change here and the QObject part keeps its connections. Slots called by setValid below
    // already see the cleared fields.
    static_cast<CncInfoState &>(*this) = CncInfoState();
    m_valid = wasValid;
    setValid(false);
}

void CncInfo::dump() const
{
    qDebug() << "[cnc_info]"
             << "CNC firmware version:   " << m_firmwareVersionText;
    qDebug() << "[cnc_info]"
             << "CNC firmware revision:  " << m_firmwareRevision;
    qDebug() << "[cnc_info]"
             << "CNC firmware build date:" << m_buildDate;
    qDebug() << "[cnc_info]"
             << "CNC firmware build time:" << m_buildTime;
    qDebug() << "[cnc_info]"
             << "CNC number of axis:     " << m_axesCount;
    qDebug() << "[cnc_info]"
             << "CNC autosquaring:       " << m_autosquaringMask;
    qDebug() << "[cnc_info]"
             << "CNC board name:         " << m_boardName;
    qDebug() << "[cnc_info]"
             << "CNC board serial:       " << m_boardSerial;
    qDebug() << "[cnc_info]"
             << "CNC ATC supported:      " << m_atc;
    qDebug() << "[cnc_info]"
             << "CNC number of tools:    " << m_toolCount;
}

} // namespace controller
