#pragma once

#include "usbbackend.h"

#include <QHashFunctions>
#include <QList>
#include <QMetaType>
#include <QString>

namespace remote_control {

// A USB device's model: product and vendor id.
struct UsbDeviceId
{
    quint16 productId = 0;
    quint16 vendorId = 0;

    UsbDeviceId() = default;
    UsbDeviceId(quint16 product, quint16 vendor)
        : productId(product)
        , vendorId(vendor)
    { }

    // From the device's descriptor; 0 and 0 when it cannot be read.
    static UsbDeviceId fromDevice(UsbBackend &backend, UsbBackend::Device *device);

    // "Id(Vid: 10ce, Pid: eb93)".
    QString toString() const;

    bool operator==(const UsbDeviceId &other) const
    {
        return productId == other.productId && vendorId == other.vendorId;
    }
    bool operator!=(const UsbDeviceId &other) const { return !(*this == other); }
};

inline uint qHash(const UsbDeviceId &id, uint seed = 0)
{
    return ::qHash((uint(id.vendorId) << 16) | id.productId, seed);
}

// Travels queued between threads under "TUsbDevicesId" and
// "remote_control::TUsbDevicesId" once Usb registered it.
using TUsbDevicesId = QList<UsbDeviceId>;

} // namespace remote_control

Q_DECLARE_METATYPE(remote_control::UsbDeviceId)
