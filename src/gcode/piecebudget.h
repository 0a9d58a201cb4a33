#pragma once

#include <QString>
#include <QtGlobal>

// The pieces one program may be cut into, in total. Caps on a single move, on
// call depth and on repeats do not bound their sum: a few bytes of calls and
// repeats could otherwise ask for billions of pieces.
class PieceBudget
{
public:
    // Some 2.4 times the 1.7 million pieces of a 1,000,000-line milling
    // program. Stopping at it takes at most 400 MB: about 90 bytes a piece
    // in the lathe view with the view's display records.
    static constexpr qint64 DefaultLimit = 4000000;

    void setLimit(qint64 pieces) { m_limit = pieces; }
    qint64 limit() const { return m_limit; }
    qint64 used() const { return m_used; }
    bool isSpent() const { return m_spent; }
    void reset()
    {
        m_used = 0;
        m_spent = false;
    }

    // Takes count pieces; false, taking nothing, when they would pass the
    // limit. Once refused it stays spent, so no later, smaller move slips in.
    bool take(qint64 count)
    {
        if (m_spent || count > m_limit - m_used) {
            m_spent = true;
            return false;
        }
        m_used += count;
        return true;
    }

    // The error of a program that spends the budget at a line (counted from 1).
    QString errorAt(int line) const
    {
        return QStringLiteral("Program needs more than %1 pieces at line %2")
            .arg(m_limit)
            .arg(line);
    }

private:
    qint64 m_limit = DefaultLimit;
    qint64 m_used = 0;
    bool m_spent = false;
};
