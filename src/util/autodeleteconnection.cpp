/*
 * Breaks the held connection on destruction; disconnecting one already gone has no effect.
 */
#include "autodeleteconnection.h"

AutoDeleteConnection::AutoDeleteConnection(QObject *parent)
    : QObject(parent)
{ }

AutoDeleteConnection::~AutoDeleteConnection() { QObject::disconnect(m_connection); }
