/*
 * Turns an output pin and its wanted state into one byte and puts it on the connection. Each list
 * fills its own table while it is constructed; command then looks the pin up and hands the byte,
 * or noByte when there is no entry, to the shared write, the one place that sends or logs.
 */
#include "rtcommandlist.h"

#include "controller/connection/connection.h"
#include "controller/status/iosignal.h"

#include <QDebug>

namespace {

constexpr int noByte = -1;
constexpr int outputPins = 16;

} // namespace

RTCommandList::RTCommandList(controller::connection::Connection *connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
{ }

void RTCommandList::write(int pin, int byte)
{
    // noByte must be caught before the mask below, which would turn -1 into 0xFF and send it.
    if (byte == noByte) {
        if (!m_unknownPinLogged) {
            m_unknownPinLogged = true;
            qWarning() << "[rt_cmd]"
                       << "No real-time command for output" << pin << "; nothing sent";
        }
        return;
    }
    if (m_connection)
        m_connection->writeByte(char(byte & 0xff));
}

RTControllerCommandList::RTControllerCommandList(
    controller::connection::Connection *connection, QObject *parent)
    : RTCommandList(connection, parent)
{
    // The qualified call runs this class's own version; an override in a subclass would not be
    // reached from here.
    RTControllerCommandList::fillTable();
}

void RTControllerCommandList::fillTable()
{
    // The three distinct off bytes are the spindle-stop, mist and flood
    // toggles; every other output has one byte for both states.
    m_table.insert(IOSignal::OI_SPINDLE_ON, { 0x9E, 0xAB });
    m_table.insert(IOSignal::OI_SPINDLE_REV, { 0xAC, 0xAC });
    m_table.insert(IOSignal::OI_MIST, { 0xA1, 0xAD });
    m_table.insert(IOSignal::OI_FLOOD, { 0xA0, 0xAE });
    // The computed entries end at pin 16 with 0xAA + 16 = 0xBA.
    for (int pin = IOSignal::OI_FLOOD + 1; pin <= outputPins; ++pin)
        m_table.insert(pin, { 0xAA + pin, 0xAA + pin });
}

void RTControllerCommandList::command(int pin, bool on)
{
    const auto found = m_table.constFind(pin);
    if (found == m_table.constEnd())
        write(pin, noByte);
    else
        write(pin, on ? found->second : found->first);
}

RTExtBoardCommandList::RTExtBoardCommandList(
    controller::connection::Connection *connection, QObject *parent)
    : RTCommandList(connection, parent)
{
    RTExtBoardCommandList::fillTable();
}

void RTExtBoardCommandList::fillTable()
{
    // Pin 1 gets 0xC1 and pin 16 gets 0xD0; pin 0 has no entry.
    for (int pin = 1; pin <= outputPins; ++pin)
        m_table.insert(pin, 0xC0 + pin);
}

void RTExtBoardCommandList::command(int pin, bool on)
{
    Q_UNUSED(on)
    write(pin, m_table.value(pin, noByte));
}
