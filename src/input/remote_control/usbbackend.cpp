/*
 * Chooses the backend a new Usb runs on: the set factory's, or libusb's when there is none.
 */
#include "usbbackend.h"

#include <mutex>

namespace remote_control {

namespace {

std::mutex factoryMutex;
UsbBackend::Factory &backendFactory()
{
    static UsbBackend::Factory factory;
    return factory;
}

} // namespace

UsbBackend::~UsbBackend() = default;

std::shared_ptr<UsbBackend> UsbBackend::create()
{
    UsbBackend::Factory factory;
    {
        std::lock_guard lock(factoryMutex);
        // Copied here and called without the lock, so that a factory may itself call setFactory().
        factory = backendFactory();
    }
    return factory ? factory() : createLibusbBackend();
}

void UsbBackend::setFactory(Factory factory)
{
    std::lock_guard lock(factoryMutex);
    backendFactory() = std::move(factory);
}

} // namespace remote_control
