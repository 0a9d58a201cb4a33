/*
 * Builds the concrete signal lists. The constructors create the fixed signals once, and each
 * signal points into words held by its own list, so load changes what existing signals report
 * without rebuilding them, and store writes out what setType and setContact left there. Which
 * signals show is decided separately: availableSignals asks isAvailable about each position of the
 * full list, so the order of the addSignal calls and the position tests must agree. For controller
 * outputs, addExtraSignals then continues after the filtered ones.
 */
#include "iosignallists.h"

#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"

#include <QMetaEnum>

#include <algorithm>

using controller::CncInfo;
using controller::config::Config;
using controller::config::ConfigKeys;
using DeviceId = CncInfo::DeviceId;

namespace {

// Outputs beyond this would have no contact bit in the 32-bit $372.
constexpr int maxOutputs = 32;
constexpr int boardPorts = 16;

bool isModelOf(const CncInfo &info, std::initializer_list<DeviceId> models)
{
    return std::find(models.begin(), models.end(), info.modelId()) != models.end();
}

} // namespace

// A parent, if given, owns the new list; otherwise the caller does. An unknown kind still gives a
// real, empty list rather than null.
InputSignalList *InputSignalList::create(int kind, QObject *parent)
{
    switch (kind) {
    case 1:
        return new ControllerInputSignalList(parent);
    case 2:
        return new ExtBoardInputSignalList(parent);
    default:
        return new EmptyInputSignalList(parent);
    }
}

OutputSignalList *OutputSignalList::create(int kind, QObject *parent)
{
    switch (kind) {
    case 1:
        return new ControllerOutputSignalList(parent);
    case 2:
        return new ExtBoardOutputSignalList(parent);
    default:
        return new EmptyOutputSignalList(parent);
    }
}

EmptyInputSignalList::EmptyInputSignalList(QObject *parent)
    : InputSignalList(0, parent)
{ }

void EmptyInputSignalList::load(const Config &config) { Q_UNUSED(config) }

bool EmptyInputSignalList::isAvailable(int position, const CncInfo *info) const
{
    Q_UNUSED(position)
    Q_UNUSED(info)
    return true;
}

ControllerInputSignalList::ControllerInputSignalList(QObject *parent)
    : InputSignalList(1, parent)
{
    enum ContactWord { Limits, Probe, Controls };
    struct Row
    {
        IOSignal::InputIndex index;
        const char *name;
        const char *function;
        ContactWord contactWord;
        int contactBit;
    };
    // In InputIndex key order: availability goes by that order. Y2LIM shares
    // Y1LIM's contact bit; the board has no contact bit of its own for it.
    static const Row rows[] = {
        { IOSignal::II_LIMITX, "XLIM", "LimitX", Limits, 0 },
        { IOSignal::II_LIMITY1, "Y1LIM", "LimitY1", Limits, 1 },
        { IOSignal::II_LIMITZ, "ZLIM", "LimitZ", Limits, 2 },
        { IOSignal::II_LIMITA, "ALIM", "LimitA", Limits, 3 },
        { IOSignal::II_LIMITB, "BLIM", "LimitB", Limits, 4 },
        { IOSignal::II_LIMITC, "CLIM", "LimitC", Limits, 5 },
        { IOSignal::II_RESET, "RST", "Reset", Controls, 0 },
        { IOSignal::II_HOLD, "HOLD", "Hold", Controls, 1 },
        { IOSignal::II_START, "STRT", "Start", Controls, 2 },
        { IOSignal::II_DOOR, "DOOR", "Door", Controls, 3 },
        { IOSignal::II_PROBE, "PRB", "Probe", Probe, 0 },
        { IOSignal::II_LIMITY2, "Y2LIM", "LimitY2", Limits, 1 },
        { IOSignal::II_ESTOP, "ESTP", "EStop", Controls, 4 },
        { IOSignal::II_I16, "IN16", "", Controls, 15 },
    };
    const QString probe = QStringLiteral("Probe");
    for (const Row &row : rows) {
        // Pin numbers start at 1 and bits at 0: Y2LIM, number 13, has its port and probe bits at
        // bit 12, although it stands at position 11 of the table.
        const int bit = row.index - 1;
        // This must be a reference: bitOf keeps the address, so the signal has to be given the
        // member word itself and not a local copy.
        qint32 &contactWord = row.contactWord == Limits
            ? m_invertLimitPins
            : (row.contactWord == Probe ? m_invertProbePin : m_controlSignalsInvert);
        const QString number = QString::number(row.index);
        // The place in this list is the type number: XLIM gets LimitX, I1 and Probe for types 0, 1
        // and 2.
        QStringList typeNames { QString::fromLatin1(row.function), QLatin1Char('I') + number };
        // The probe input cannot be a probe input a second time.
        if (row.index != IOSignal::II_PROBE)
            typeNames.append(probe);
        // IN16 has no function of its own: it is a port unless it probes.
        const IOSignal::BitRef portBit
            = row.index == IOSignal::II_I16 ? oneBit() : bitOf(m_inputsOverride, bit);
        // Y1LIM and Y2LIM both receive bit 1 of m_invertLimitPins here, so setContact on either
        // one is seen through both.
        addSignal(new IOSignal(row.index, typeNames, portBit, bitOf(contactWord, row.contactBit),
            bitOf(m_probePinsOverride, bit), QString::fromLatin1(row.name), tr("Input") + number,
            this));
    }
}

void ControllerInputSignalList::load(const Config &config)
{
    loadWord(config, ConfigKeys::IOPORT_INPUTS_OVERRIDE, m_inputsOverride);
    loadWord(config, ConfigKeys::INVERT_LIMIT_PINS, m_invertLimitPins);
    loadWord(config, ConfigKeys::INVERT_PROBE_PIN, m_invertProbePin);
    loadWord(config, ConfigKeys::CONTROL_SIGNALS_INVERT, m_controlSignalsInvert);
    loadWord(config, ConfigKeys::PROBE_PINS_OVERRIDE, m_probePinsOverride);
}

void ControllerInputSignalList::store(Config &config)
{
    // Whole words are written, so bits that no signal uses go back as they were loaded.
    storeWord(config, ConfigKeys::IOPORT_INPUTS_OVERRIDE, m_inputsOverride);
    storeWord(config, ConfigKeys::INVERT_LIMIT_PINS, m_invertLimitPins);
    storeWord(config, ConfigKeys::INVERT_PROBE_PIN, m_invertProbePin);
    storeWord(config, ConfigKeys::CONTROL_SIGNALS_INVERT, m_controlSignalsInvert);
    storeWord(config, ConfigKeys::PROBE_PINS_OVERRIDE, m_probePinsOverride);
}

bool ControllerInputSignalList::isAvailable(int position, const CncInfo *info) const
{
    if (!hasModel(info))
        return false;
    // The enum's key order turns a position into a pin number: position 11 gives 13 (Y2LIM), since
    // 12 has no key. A row added to the table needs its key at the same place in InputIndex, or
    // later positions are judged as the wrong pin.
    const QMetaEnum indexes = QMetaEnum::fromType<IOSignal::InputIndex>();
    if (position < 0 || position >= indexes.keyCount())
        return false;
    switch (IOSignal::InputIndex(indexes.value(position))) {
    case IOSignal::II_LIMITX:
    case IOSignal::II_LIMITY1:
    case IOSignal::II_LIMITZ:
    case IOSignal::II_PROBE:
        return true;
    case IOSignal::II_LIMITA:
        // A needs a fourth axis, B a fifth and C a sixth: with 5 axes, ALIM and BLIM show and CLIM
        // does not.
        return info->axesCount() > 3;
    case IOSignal::II_LIMITB:
        return info->axesCount() > 4;
    case IOSignal::II_LIMITC:
        return info->axesCount() > 5;
    case IOSignal::II_RESET:
    case IOSignal::II_HOLD:
    case IOSignal::II_START:
        return !isModelOf(*info, { DeviceId::PLN_A1, DeviceId::PLN_A1_W });
    case IOSignal::II_DOOR:
        return !isModelOf(
            *info, { DeviceId::KVT_A1, DeviceId::KVT_A2, DeviceId::PLN_A1, DeviceId::PLN_A1_W });
    case IOSignal::II_LIMITY2:
        return !isModelOf(
            *info, { DeviceId::KVT_A1, DeviceId::RDX_A1, DeviceId::PLN_A1, DeviceId::PLN_A1_W });
    case IOSignal::II_ESTOP:
        return info->hasEstopInput();
    case IOSignal::II_I16:
        return info->hasInputName(QStringLiteral("I16"));
    }
    return false;
}

ExtBoardInputSignalList::ExtBoardInputSignalList(QObject *parent)
    : InputSignalList(2, parent)
{
    for (int n = 1; n <= boardPorts; ++n) {
        const QString number = QString::number(n);
        // The fixed port bit is set and the fixed probe bit clear, so the signal stays at type 1
        // and modeText gives I1 to I16. The empty first name is there to keep that text at place
        // 1.
        addSignal(new IOSignal(n, { QString(), QLatin1Char('I') + number }, oneBit(),
            bitOf(m_invertIn, n - 1), zeroBit(), QString(), QLatin1String("IN") + number, this));
    }
}

void ExtBoardInputSignalList::load(const Config &config)
{
    loadWord(config, ConfigKeys::IOPORT_INVERT_IN, m_invertIn);
}

void ExtBoardInputSignalList::store(Config &config)
{
    storeWord(config, ConfigKeys::IOPORT_INVERT_IN, m_invertIn);
}

bool ExtBoardInputSignalList::isAvailable(int position, const CncInfo *info) const
{
    return info != nullptr && position >= 0 && position < info->extBoardInputsCount()
        && position < fullCount();
}

EmptyOutputSignalList::EmptyOutputSignalList(QObject *parent)
    : OutputSignalList(0, parent)
{ }

void EmptyOutputSignalList::load(const Config &config) { Q_UNUSED(config) }

void EmptyOutputSignalList::store(Config &config) { Q_UNUSED(config) }

void EmptyOutputSignalList::addExtraSignals(const CncInfo *info) { Q_UNUSED(info) }

bool EmptyOutputSignalList::isAvailable(int position, const CncInfo *info) const
{
    Q_UNUSED(position)
    Q_UNUSED(info)
    return true;
}

ControllerOutputSignalList::ControllerOutputSignalList(QObject *parent)
    : OutputSignalList(1, parent)
{
    struct Row
    {
        IOSignal::OutputIndex index;
        const char *name;
        const char *function;
    };
    static const Row rows[] = {
        { IOSignal::OI_SPINDLE_ON, "SPEN", "Spindle On" },
        { IOSignal::OI_SPINDLE_REV, "SPD", "Spindle Rev" },
        { IOSignal::OI_MIST, "MIST", "Mist" },
        { IOSignal::OI_FLOOD, "FLD", "Flood" },
    };
    for (const Row &row : rows) {
        // Both words are laid out by pin number less one: MIST, number 3, uses bit 2 of the
        // override word and of the invert word.
        const int bit = row.index - 1;
        const QString number = QString::number(row.index);
        addSignal(new IOSignal(row.index,
            { QString::fromLatin1(row.function), QLatin1Char('O') + number },
            bitOf(m_outputsOverride, bit), bitOf(m_invertOut, bit), IOSignal::BitRef(),
            QString::fromLatin1(row.name), tr("Output") + number, this));
    }
}

void ControllerOutputSignalList::load(const Config &config)
{
    loadWord(config, ConfigKeys::IOPORT_INVERT_OUT, m_invertOut);
    loadWord(config, ConfigKeys::IOPORT_OUTPUTS_OVERRIDE, m_outputsOverride);
}

void ControllerOutputSignalList::store(Config &config)
{
    storeWord(config, ConfigKeys::IOPORT_INVERT_OUT, m_invertOut);
    storeWord(config, ConfigKeys::IOPORT_OUTPUTS_OVERRIDE, m_outputsOverride);
}

void ControllerOutputSignalList::addExtraSignals(const CncInfo *info)
{
    if (!hasModel(info))
        return;
    const int last = std::min(info->outputsCount(), maxOutputs);
    // Numbering continues from the count of available signals, so the dedicated outputs must be
    // filtered first. With 4 of them available and 6 outputs reported, the loop adds 5 and 6. A
    // second call without availableSignals in between adds nothing, because count() has already
    // reached the limit.
    for (int n = count() + 1; n <= last; ++n) {
        // The cache is indexed by output number: if the first extra is 5, places 0 to 3 are padded
        // with null and can be filled later for a device with fewer dedicated outputs.
        while (m_extraSignals.size() < n)
            m_extraSignals.append(nullptr);
        IOSignal *&signal = m_extraSignals[n - 1];
        if (signal == nullptr) {
            const QString number = QString::number(n);
            // The single name stands at place 0 because an empty port bit reads as type 0. For the
            // same reason signalsOfFirstType leaves these outputs out.
            signal = new IOSignal(n, { QLatin1Char('O') + number }, IOSignal::BitRef(),
                bitOf(m_invertOut, n - 1), IOSignal::BitRef(), QLatin1String("OUT") + number,
                tr("Output") + number, this);
        }
        // Goes to the available list alone. In the full list the signal would gain a position, and
        // the next refresh would judge it by a bit of the output flags.
        addAvailable(signal);
    }
}

bool ControllerOutputSignalList::isAvailable(int position, const CncInfo *info) const
{
    // Position and flag bit are the same number: flags of 3 show SPEN and SPD only. hasModel comes
    // first because it also rules out a null info, and the range tests keep the shift count valid.
    return hasModel(info) && position >= 0 && position < fullCount()
        && ((info->outputFlags() >> position) & 1U) != 0;
}

ExtBoardOutputSignalList::ExtBoardOutputSignalList(QObject *parent)
    : OutputSignalList(2, parent)
{
    for (int n = 1; n <= boardPorts; ++n) {
        const QString number = QString::number(n);
        addSignal(new IOSignal(n, { QString(), QLatin1Char('O') + number }, oneBit(),
            bitOf(m_invertOut, n - 1), zeroBit(), QString(), QLatin1String("OUT") + number, this));
    }
}

void ExtBoardOutputSignalList::load(const Config &config)
{
    // ControllerOutputSignalList reads the same key into a word of its own, so an edit made in one
    // list reaches the other only through a store here and a later load there.
    loadWord(config, ConfigKeys::IOPORT_INVERT_OUT, m_invertOut);
}

void ExtBoardOutputSignalList::store(Config &config)
{
    storeWord(config, ConfigKeys::IOPORT_INVERT_OUT, m_invertOut);
}

void ExtBoardOutputSignalList::addExtraSignals(const CncInfo *info) { Q_UNUSED(info) }

bool ExtBoardOutputSignalList::isAvailable(int position, const CncInfo *info) const
{
    return info != nullptr && position >= 0 && position < info->extBoardOutputsCount()
        && position < fullCount();
}
