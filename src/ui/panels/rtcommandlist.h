#pragma once

#include <QMap>
#include <QObject>
#include <QPair>

namespace controller::connection {
class Connection;
}

// The real-time bytes that switch single output pins of a device, written
// straight to the connection, outside the send queue and the line framing.
class RTCommandList : public QObject
{
    Q_OBJECT

public:
    // The connection is borrowed; every byte goes to it.
    RTCommandList(controller::connection::Connection *connection, QObject *parent);

    // Writes the pin's byte. A pin the table lacks writes nothing: a zero
    // byte would reach the controller as a command of its own.
    virtual void command(int pin, bool on) = 0;

protected:
    virtual void fillTable() = 0;

    // One byte, the low 8 bits of byte; a negative byte is a pin without
    // an entry, which writes nothing and is logged once per list.
    void write(int pin, int byte);

private:
    controller::connection::Connection *m_connection;
    bool m_unknownPinLogged = false;
};

// The controller's 16 outputs; spindle, mist and flood have an off byte of
// their own.
class RTControllerCommandList : public RTCommandList
{
    Q_OBJECT

public:
    RTControllerCommandList(controller::connection::Connection *connection, QObject *parent);

    void command(int pin, bool on) override;

protected:
    void fillTable() override;

private:
    // Pin to (off byte, on byte).
    QMap<int, QPair<int, int>> m_table;
};

// The extension board's 16 outputs: one byte per pin, whatever on is.
class RTExtBoardCommandList : public RTCommandList
{
    Q_OBJECT

public:
    RTExtBoardCommandList(controller::connection::Connection *connection, QObject *parent);

    void command(int pin, bool on) override;

protected:
    void fillTable() override;

private:
    QMap<int, int> m_table;
};
