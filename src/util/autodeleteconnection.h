#pragma once

#include <QMetaObject>
#include <QObject>

// Owns one signal connection and breaks it when destroyed. It is usually a
// child of the object whose signal it connects, and its owner deletes it
// (deleteLater) when some other object goes, which limits the connection to
// the life of both.
class AutoDeleteConnection : public QObject
{
    Q_OBJECT

public:
    explicit AutoDeleteConnection(QObject *parent);
    ~AutoDeleteConnection() override;

    void setConnection(const QMetaObject::Connection &connection) { m_connection = connection; }

private:
    QMetaObject::Connection m_connection;
};
