#pragma once

#include "ixhcwhb04b.h"
#include "rcdisplay.h"
#include "usbdevice.h"

#include <memory>

namespace remote_control {

// The XHC WHB04B wireless hand-wheel pendant: its 8-byte input reports become
// the IXhcWhb04b signals in the GUI thread, and its display shows three work
// coordinates. Reports are parsed and packets built on the USB event thread.
class XhcWhb04bDevice : public IXhcWhb04b, public UsbDevice, public RCDisplay
{
    Q_OBJECT
public:
    static constexpr quint16 vendorId = 0x10CE;
    static constexpr quint16 productId = 0xEB93;

    // Raw key codes of report bytes 2 and 3.
    enum class ButtonValue {
        RELEASE = 0,
        RESET = 1,
        STOP = 2,
        START = 3,
        MACRO1 = 4,
        MACRO2 = 5,
        MACRO3 = 6,
        MACRO4 = 7,
        MACRO5 = 8,
        MACRO6 = 9,
        MACRO7 = 10,
        MACRO8 = 11,
        FN = 12,
        MACRO9 = 13,
        CONTINUOUS = 14,
        STEP = 15,
        MACRO10 = 16,
    };
    Q_ENUM(ButtonValue)

    // Raw feed switch codes of report byte 4.
    enum class FeedValue {
        INVALID = 0,
        P2 = 0x0D,
        P5 = 0x0E,
        P10 = 0x0F,
        P30 = 0x10,
        P60 = 0x1A,
        P100 = 0x1B,
        LEAD = 0x9B,
        LEAD_FAST1 = 0x9A,
        LEAD_FAST2 = 0x90,
        LEAD_FAST3 = 0x8F,
        LEAD_FAST4 = 0x8E,
        LEAD_FAST5 = 0x8D,
        LEAD_POWER_ON = 0x80,
    };
    Q_ENUM(FeedValue)

    // Raw axis switch codes of report byte 5.
    enum class AxisValue {
        INVALID = 0,
        OFF = 6,
        X = 0x11,
        Y = 0x12,
        Z = 0x13,
        A = 0x14,
        B = 0x15,
        C = 0x16,
        UNKNOWN1 = 0x17,
    };
    Q_ENUM(AxisValue)

    explicit XhcWhb04bDevice(Usb *usb);
    ~XhcWhb04bDevice() override;

    // The 19 bytes the display gets for these coordinates: three pieces of
    // the 16-byte packet, each led by the report id 06.
    static QByteArray displayPacket(const RCDisplayData &data, bool rotaryAxes);

protected:
    void onOpened() override;
    void onClosed() override;
    void onNewDisplayData(const RCDisplayData &data) override;

private:
    void initTransfers();
    void onReport(const QByteArray &report);
    void resetState();

    class Impl;
    std::unique_ptr<Impl> d;
};

} // namespace remote_control
