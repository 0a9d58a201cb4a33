/*
 * Parses the pendant's input reports into key, feed, axis and jog signals and builds the packets
 * for its display. The read transfer hands each report to onReport on the USB event thread, which
 * compares it with the codes kept from earlier reports and posts signals for what changed to the
 * driver's thread. Display data goes the other way: invoke takes it to the event thread, where the
 * stored axis code picks the coordinates to show. Each opening resets the stored state before the
 * display starts.
 */
#include "xhcwhb04bdevice.h"

#include "akeysequencedetector.h"
#include "transfer.h"
#include "usb.h"
#include "xhcwhb04bactions.h"

#include "util/postable.h"

#include <QDebug>
#include <QMetaEnum>
#include <QVector>
#include <QtEndian>

#include <cmath>

namespace remote_control {

namespace {

// Compared as a whole, so a report that differs in a single byte is parsed normally.
const QByteArray pendantIdleReport = QByteArray::fromHex("0410000000100000");
constexpr int pendantReportSize = 8;
constexpr int pendantFirstRotaryAxis = int(XhcWhb04bDevice::AxisValue::A);
constexpr int pendantLastRotaryAxis = int(XhcWhb04bDevice::AxisValue::C);

// valueToKey returns null for a number without an enumerator. The enum has to be registered with
// Q_ENUM.
template <class Enum> bool isNamed(int raw)
{
    return QMetaEnum::fromType<Enum>().valueToKey(raw) != nullptr;
}

// Gets only non-zero codes that passed isNamed, so just MACRO1 to MACRO8 reach the default: raw 6
// gives MACRO1 + 2, which is MACRO3.
IXhcWhb04b::Key keyOf(int raw)
{
    using Button = XhcWhb04bDevice::ButtonValue;
    switch (Button(raw)) {
    case Button::RESET:
        return IXhcWhb04b::RESET;
    case Button::STOP:
        return IXhcWhb04b::STOP;
    case Button::START:
        return IXhcWhb04b::START;
    case Button::FN:
        return IXhcWhb04b::FN;
    case Button::MACRO9:
        return IXhcWhb04b::MACRO9;
    case Button::CONTINUOUS:
        return IXhcWhb04b::CONTINUOUS;
    case Button::STEP:
        return IXhcWhb04b::STEP;
    case Button::MACRO10:
        return IXhcWhb04b::MACRO10;
    default:
        // MACRO1 to MACRO8 follow each other in both tables.
        return IXhcWhb04b::Key(IXhcWhb04b::MACRO1 + raw - int(Button::MACRO1));
    }
}

// LEAD, its FAST variants and LEAD_POWER_ON all end in the default. onReport keeps INVALID and
// unnamed codes away from here.
IXhcWhb04b::Feed feedOf(int raw)
{
    using Value = XhcWhb04bDevice::FeedValue;
    switch (Value(raw)) {
    case Value::P2:
        return IXhcWhb04b::P2;
    case Value::P5:
        return IXhcWhb04b::P5;
    case Value::P10:
        return IXhcWhb04b::P10;
    case Value::P30:
        return IXhcWhb04b::P30;
    case Value::P60:
        return IXhcWhb04b::P60;
    case Value::P100:
        return IXhcWhb04b::P100;
    default:
        return IXhcWhb04b::LEAD;
    }
}

// The raw codes of X to C are consecutive, so 0x13 gives X + 2. INVALID and UNKNOWN1 must not get
// here; onReport filters them.
IXhcWhb04b::Axis axisOf(int raw)
{
    if (raw == int(XhcWhb04bDevice::AxisValue::OFF))
        return IXhcWhb04b::OFF;
    return IXhcWhb04b::Axis(IXhcWhb04b::X + raw - int(XhcWhb04bDevice::AxisValue::X));
}

// Integer part (low 16 bits), then four decimals with the sign in bit 15.
void appendCoordinate(QByteArray &packet, float value)
{
    // The sign is stored apart from the digits, so both parts come from the absolute value. For
    // -12.5 the whole part 12 gives 0C 00, and the fraction 5000 (0x1388) with bit 15 set gives 88
    // 93.
    const float magnitude = std::fabs(value);
    const float whole = std::trunc(magnitude);
    const auto fraction = quint16(std::trunc((magnitude - whole) * 10000.0f));
    char bytes[4];
    // Only the low 16 bits are sent: 65537 goes out as 1.
    qToLittleEndian<quint16>(quint16(quint32(whole) & 0xFFFF), bytes);
    qToLittleEndian<quint16>(quint16(fraction | (value < 0 ? 0x8000 : 0)), bytes + 2);
    packet.append(bytes, 4);
}

} // namespace

class XhcWhb04bDevice::Impl
{
public:
    WriteTransfer *display = nullptr;
    ReadTransfer *input = nullptr;
    // The USB event thread's own from the first open on.
    QByteArray lastReport;
    // The last accepted raw codes. They are 0 after a reset, so the first known non-zero code
    // counts as a change.
    int feedCode = 0;
    int axisCode = 0;
    int keyCode1 = 0;
    int keyCode2 = 0;
    // Raw codes held, in the order they were pressed.
    QVector<int> heldKeys;
};

XhcWhb04bDevice::XhcWhb04bDevice(Usb *usb)
    : UsbDevice(usb, UsbDeviceId(productId, vendorId))
    , d(std::make_unique<Impl>())
{
    setName(QStringLiteral("XHC WHB04B"));
    setActions(new XhcWhb04bActions(this));
    initTransfers();
    resetState();
}

XhcWhb04bDevice::~XhcWhb04bDevice()
{
    // The functions given to invoke use this driver's state: the event
    // thread ends before it goes.
    if (Usb *layer = usb())
        layer->shutdown();
}

void XhcWhb04bDevice::initTransfers()
{
    auto *control = new ControlInit;
    control->setRequestType(0x21);
    control->setRequest(0x09);
    control->setValue(0x0306);
    control->setIndex(0);
    d->display = new WriteTransfer;
    d->display->setInitializer(control);
    d->display->setBufferSize(16);
    addTransfer(d->display);

    auto *bulk = new BulkInit;
    bulk->setEndpoint(1);
    d->input = new ReadTransfer;
    d->input->setInitializer(bulk);
    d->input->setBufferSize(16);
    d->input->setDataHandler([this](const QByteArray &report) { onReport(report); });
    addTransfer(d->input);
}

void XhcWhb04bDevice::resetState()
{
    // With no last report kept, the next full-sized report is parsed instead of being taken for a
    // repeat.
    d->lastReport.clear();
    d->feedCode = 0;
    d->axisCode = 0;
    d->keyCode1 = 0;
    d->keyCode2 = 0;
    d->heldKeys.clear();
    // The keys the driver forgets are forgotten by the sequences too: a key
    // whose release never comes would otherwise stay part of every later
    // sequence (FN held at the reset turned MACRO5 into the home move).
    postToThread(this, [this] {
        if (DeviceActions *keys = actions())
            keys->detector()->reset();
    });
}

void XhcWhb04bDevice::onOpened()
{
    // Codes from an earlier connection go first, so that a switch which has not moved since is
    // signalled again.
    resetState();
    startDisplay();
}

void XhcWhb04bDevice::onClosed() { stopDisplay(); }

void XhcWhb04bDevice::onNewDisplayData(const RCDisplayData &data)
{
    // The data is captured by value because the function runs later on the event thread. The axis
    // code belongs to that thread and is therefore read inside.
    invoke([this, data] {
        const bool rotary
            = d->axisCode >= pendantFirstRotaryAxis && d->axisCode <= pendantLastRotaryAxis;
        d->display->write(displayPacket(data, rotary));
    });
}

QByteArray XhcWhb04bDevice::displayPacket(const RCDisplayData &data, bool rotaryAxes)
{
    QByteArray packet = QByteArray::fromHex("FEFD0D00");
    // Values 0 to 2 are the linear axes and 3 to 5 the rotary ones.
    const int first = rotaryAxes ? 3 : 0;
    for (int i = first; i < first + 3; ++i)
        appendCoordinate(packet, data.values[size_t(i)]);
    QByteArray framed;
    // Header and coordinates make 4 + 3 * 4 = 16 bytes, cut into 7, 7 and 2. With the leading byte
    // the pieces are 8, 8 and 3 long; mid() stops at the end of the packet.
    for (int offset = 0; offset < packet.size(); offset += 7)
        framed.append('\x06').append(packet.mid(offset, 7));
    return framed;
}

void XhcWhb04bDevice::onReport(const QByteArray &report)
{
    // An identical report holds no switch or key change, so nothing is signalled for it.
    if (report == d->lastReport) {
        if (report.size() >= pendantReportSize && report.at(6) != 0) {
            qWarning().noquote() << "[rc]"
                                 << "Message with non null jog data ignored!" << id().toString()
                                 << report.size() << d->lastReport.size();
        }
        return;
    }
    // Stored before the size check, so the same wrong-sized report repeated gives the size warning
    // only once.
    d->lastReport = report;
    if (report.size() != pendantReportSize) {
        qWarning().noquote() << "[rc]"
                             << "Wrong incoming data size" << report.size() << id().toString()
                             << QString::fromLatin1(report.toHex(':'));
        return;
    }
    // resetState also clears lastReport, so an idle report that follows resets again instead of
    // counting as a repeat.
    if (report == pendantIdleReport) {
        resetState();
        return;
    }

    const auto unknown = [](const char *field, int raw) {
        qWarning().noquote() << "[rc]"
                             << "Unknown" << field << "value" << QString::number(raw, 16);
    };
    // Checks a raw code against its table; true when it is new and known.
    const auto accept = [&unknown](int raw, int stored, bool named, const char *field) {
        // An unknown code is logged and leaves the stored one in place; the other fields of the
        // report are still used.
        if (raw == stored)
            return false;
        if (!named) {
            unknown(field, raw);
            return false;
        }
        return true;
    };

    // The byte is signed: 0xFF is one tick backwards. Ticks are posted ahead of a feed or axis
    // change from the same report.
    const auto ticks = qint8(report.at(6));
    if (ticks != 0)
        postToThread(this, [this, ticks] { Q_EMIT jog(ticks); });

    const int feed = quint8(report.at(4));
    if (accept(feed, d->feedCode, isNamed<FeedValue>(feed), "feed")) {
        // INVALID is stored but not signalled, so P2, INVALID, P2 signals P2 twice. The axis below
        // works the same way.
        d->feedCode = feed;
        if (feed != int(FeedValue::INVALID))
            postToThread(this, [this, feed] { Q_EMIT feedChanged(feedOf(feed)); });
    }

    const int axis = quint8(report.at(5));
    // UNKNOWN1 has an enumerator and would pass isNamed. Skipping it first keeps the stored axis
    // and keeps the code out of axisOf, which would return a value past C.
    if (axis != int(AxisValue::UNKNOWN1)
        && accept(axis, d->axisCode, isNamed<AxisValue>(axis), "axis")) {
        // Set before the display update is posted, because onNewDisplayData picks the coordinates
        // by this code.
        d->axisCode = axis;
        if (axis != int(AxisValue::INVALID)) {
            // The display shows X, Y, Z or A, B, C after the switch.
            postToThread(this, [this, axis] {
                Q_EMIT axisChanged(axisOf(axis));
                requestDisplayUpdate();
            });
        }
    }

    bool keysChanged = false;
    const int key1 = quint8(report.at(2));
    if (accept(key1, d->keyCode1, isNamed<ButtonValue>(key1), "button1")) {
        d->keyCode1 = key1;
        keysChanged = true;
    }
    const int key2 = quint8(report.at(3));
    if (accept(key2, d->keyCode2, isNamed<ButtonValue>(key2), "button2")) {
        d->keyCode2 = key2;
        keysChanged = true;
    }
    if (!keysChanged)
        return;

    // Byte 2 first: the pendant puts the key pressed first there.
    QVector<int> current;
    // Code 0 means no key, and a code present in both bytes counts once.
    for (int code : { d->keyCode1, d->keyCode2 }) {
        if (code != 0 && !current.contains(code))
            current.append(code);
    }
    // A report is handled either as presses or as releases, by the number of keys. With 12 (FN)
    // held, the codes 12 and 8 post only the press of 8; 8 alone after that posts the release of
    // 12.
    if (current.size() > d->heldKeys.size()) {
        for (int code : qAsConst(current)) {
            if (d->heldKeys.contains(code))
                continue;
            d->heldKeys.append(code);
            postToThread(this, [this, code] { Q_EMIT keyPressed(keyOf(code)); });
        }
    } else {
        // A copy, because the loop removes entries from heldKeys.
        const QVector<int> held = d->heldKeys;
        for (int code : held) {
            if (current.contains(code))
                continue;
            d->heldKeys.removeOne(code);
            postToThread(this, [this, code] { Q_EMIT keyReleased(keyOf(code)); });
        }
    }
}

} // namespace remote_control
