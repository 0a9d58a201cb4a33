/*
 * Reads a device's model from its USB descriptor and formats it for messages, each id as four
 * zero-padded hex digits.
 */
#include "usbdeviceid.h"

namespace remote_control {

UsbDeviceId UsbDeviceId::fromDevice(UsbBackend &backend, UsbBackend::Device *device)
{
    UsbBackend::DeviceDescriptor descriptor;
    if (backend.getDeviceDescriptor(device, &descriptor) != 0)
        return {};
    // The constructor takes the product first, then the vendor.
    return { descriptor.idProduct, descriptor.idVendor };
}

QString UsbDeviceId::toString() const
{
    return QStringLiteral("Id(Vid: %1, Pid: %2)")
        .arg(vendorId, 4, 16, QLatin1Char('0'))
        .arg(productId, 4, 16, QLatin1Char('0'));
}

} // namespace remote_control
