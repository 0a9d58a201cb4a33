/*
 * Copies and prints a record of three parser values; the copy operations are written out because a
 * QObject cannot be copied by itself.
 */
#include "parserstate.h"

#include <QDebug>

ParserState::ParserState()
    : QObject(nullptr)
{ }

// The copy starts without a parent, whatever the parent of the other is.
ParserState::ParserState(const ParserState &other)
    : QObject(nullptr)
    , m_f(other.m_f)
    , m_s(other.m_s)
    , m_cs(other.m_cs)
{ }

ParserState &ParserState::operator=(const ParserState &other)
{
    m_f = other.m_f;
    m_s = other.m_s;
    m_cs = other.m_cs;
    return *this;
}

QDebug operator<<(QDebug debug, const ParserState &state)
{
    // Puts back the caller's quoting, which noquote() changes, on return.
    QDebugStateSaver saver(debug);
    debug.noquote() << QStringLiteral("ParserState{feed:%1, spindleSpeed:%2, coordinateSystem:%3}")
                           .arg(state.f())
                           .arg(state.s())
                           .arg(state.cs());
    return debug;
}
