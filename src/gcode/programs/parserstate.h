/*
 * Holds three parser values as Qt properties, so that code without the C++ type can read and write
 * them by name. The setters store what they are given, and the properties have no notify signal,
 * so a reader fetches them again to see a change.
 */
#pragma once

#include <QObject>
#include <QString>

class QDebug;

// The feed, spindle speed and coordinate system of the controller's G-code
// parser, for scripts.
class ParserState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int f READ f WRITE setF)
    Q_PROPERTY(int s READ s WRITE setS)
    Q_PROPERTY(QString cs READ cs WRITE setCs)
public:
    ParserState();
    ParserState(const ParserState &other);
    ParserState &operator=(const ParserState &other);

    int f() const { return m_f; }
    void setF(int f) { m_f = f; }
    int s() const { return m_s; }
    void setS(int s) { m_s = s; }
    QString cs() const { return m_cs; }
    void setCs(const QString &cs) { m_cs = cs; }

private:
    int m_f = 0;
    int m_s = 0;
    QString m_cs;
};

QDebug operator<<(QDebug debug, const ParserState &state);
