#pragma once

// A binder for executor tests: the line that reads a given word becomes a
// nested executor of the given lines, as a subprogram call does (or, with a
// macro executor as Nested, as a bound macro does).
#include "controller/executors/bindableexecutor.h"

#include <QStringList>

namespace support {

template <class Nested = BindableExecutor> class ProgramBinder : public BindableExecutor::Binder
{
public:
    ProgramBinder(BindableExecutor *executor, const QString &word, const QStringList &lines)
        : Binder(executor)
        , m_word(word)
        , m_lines(lines)
    { }

    ProgramExecutor::SPtr bindExecutor(const QString &line) override
    {
        if (line != m_word)
            return {};
        auto nested = SharedPtrDelayedDelete::makeShared<Nested>(executor());
        nested->feedFromList(m_lines);
        return nested;
    }

private:
    QString m_word;
    QStringList m_lines;
};

} // namespace support
