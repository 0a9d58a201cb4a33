#include "gcodeprogramparser.h"

#include "programdatareader.h"

#include <QDebug>

#include <algorithm>

SubprogramsProcessor::SubprogramsProcessor(ProgramLineCursor *cursor)
    : m_cursor(cursor)
{ }

SubprogramEntry *SubprogramsProcessor::findSubprogram(int number)
{
    const auto found = m_subprogramIndex.constFind(number);
    return found == m_subprogramIndex.constEnd() ? nullptr : &m_subprograms[*found];
}

SubprogramEntry *SubprogramsProcessor::addSubprogram(int number, int firstLine)
{
    if (!m_subprogramIndex.contains(number))
        m_subprogramIndex.insert(number, m_subprograms.count());
    m_subprograms.append(SubprogramEntry { number, firstLine, -1 });
    return &m_subprograms.last();
}

sequential_storage<SubprogramEntry> SubprogramsProcessor::takeSubprograms()
{
    sequential_storage<SubprogramEntry> taken(std::move(m_subprograms));
    m_subprograms = sequential_storage<SubprogramEntry>(85);
    m_subprogramIndex.clear();
    return taken;
}

void SubprogramsProcessor::subprogramLabel(int number)
{
    SubprogramEntry *entry = findSubprogram(number);
    if (!entry)
        entry = addSubprogram(number, m_cursor->nextLine);
    if (entry->endLine >= 0 || scanForM17(entry))
        m_cursor->skipCount = entry->endLine - m_cursor->nextLine;
}

bool SubprogramsProcessor::scanForM17(SubprogramEntry *entry)
{
    // No M17 follows a line from which an earlier scan found none: a program
    // of many labels without M17 is scanned once, not once per label.
    if (m_noM17From >= 0 && entry->firstLine >= m_noM17From)
        return false;
    for (int line = entry->firstLine; line < m_cursor->lineCount; ++line) {
        if (m_reader->isCancelled())
            return false;
        m_words.setLine(m_reader->lineAt(line));
        for (const QStringView &word : m_words.words()) {
            if (word.size() > 1 && word[0] == QLatin1Char('M')
                && GcodeWords::codeOf(word) == 0x1100) {
                entry->endLine = line;
                return true;
            }
        }
    }
    m_noM17From = m_noM17From < 0 ? entry->firstLine : std::min(m_noM17From, entry->firstLine);
    return false;
}

SubprogramEntry *SubprogramsProcessor::scanForLabel(int number)
{
    // Every label from here on was registered by an earlier complete scan.
    if (m_labelsKnownFrom >= 0 && m_cursor->reachedLine >= m_labelsKnownFrom)
        return nullptr;
    const int from = m_cursor->reachedLine;
    for (int line = from; line < m_cursor->lineCount; ++line) {
        if (m_reader->isCancelled())
            return nullptr;
        m_words.setLine(m_reader->lineAt(line));
        for (const QStringView &word : m_words.words()) {
            if (word[0] != QLatin1Char('O'))
                continue;
            const int label = GcodeLexer::wordInt(word);
            SubprogramEntry *entry = findSubprogram(label);
            if (!entry)
                entry = addSubprogram(label, line);
            if (label == number)
                return entry;
        }
    }
    m_labelsKnownFrom = from;
    return nullptr;
}

void SubprogramsProcessor::subprogramCall(const SubprogramCall &call)
{
    if (call.repeatCount < 1 || !m_error.isEmpty())
        return;
    SubprogramEntry *entry = findSubprogram(call.programNumber);
    if (!entry)
        entry = scanForLabel(call.programNumber);
    if (!entry)
        return;
    if (m_calls.count() >= MaxCallDepth) {
        stop(QStringLiteral("Subprogram calls nested deeper than %1 levels at line %2")
                 .arg(MaxCallDepth)
                 .arg(m_cursor->nextLine + 1));
        return;
    }
    m_calls.append(CallFrame { call.kind, call.programNumber, call.repeatCount, m_cursor->nextLine,
        int(entry - m_subprograms.data()) });
    m_cursor->nextLine = entry->firstLine;
    if (!m_cursor->inSubprogram) {
        m_cursor->reachedLine += 1;
        m_cursor->inSubprogram = true;
    }
}

void SubprogramsProcessor::subprogramReturn()
{
    if (m_calls.isEmpty())
        return;
    CallFrame &frame = m_calls.last();
    SubprogramEntry *entry = &m_subprograms[frame.entry];
    --frame.remaining;
    entry->endLine = m_cursor->nextLine;
    if (frame.remaining > 0) {
        m_cursor->nextLine = entry->firstLine;
        return;
    }
    const int returnLine = frame.returnLine;
    m_calls.removeLast();
    if (m_calls.isEmpty()) {
        m_cursor->inSubprogram = false;
        m_cursor->nextLine = m_cursor->reachedLine - 1;
    } else {
        m_cursor->nextLine = returnLine;
    }
}

void SubprogramsProcessor::stop(const QString &error)
{
    m_error = error;
    qWarning().noquote() << "[prog]" << m_error;
}

void SubprogramsProcessor::leaveAllCalls()
{
    m_calls.clear();
    m_cursor->inSubprogram = false;
    m_cursor->nextLine = m_cursor->reachedLine;
    m_cursor->skipCount = 0;
}

GcodeProgramParser::GcodeProgramParser()
    : m_processor(std::make_unique<SubprogramsProcessor>(&m_cursor))
{
    m_parser.setDelegate(m_processor.get());
}

GcodeProgramParser::~GcodeProgramParser()
{
    m_parser.setDelegate(nullptr);
    m_processor.reset();
}

void GcodeProgramParser::setSource(ProgramDataReader *reader)
{
    m_reader = reader;
    m_cursor = ProgramLineCursor();
    m_steps = 0;
    m_pieces.reset();
    m_cursor.lineCount = reader ? reader->lineCount() : 0;
    m_kept.reset(m_cursor.lineCount);
    m_processor->setSource(reader);
}

bool GcodeProgramParser::parseNextLine()
{
    // A call on the last line has moved the reached line to the end; its
    // body still runs.
    const bool atEnd = m_cursor.reachedLine >= m_cursor.lineCount && !m_cursor.inSubprogram;
    if (!m_reader || atEnd || !error().isEmpty())
        return false;
    if (m_reader->isCancelled())
        return false;
    if (++m_steps > m_cursor.lineCount + m_maxRepeatedLines) {
        m_processor->stop(
            QStringLiteral("Subprogram repeats read more than %1 lines").arg(m_steps - 1));
        return false;
    }
    const int line = m_cursor.nextLine;
    m_lineRead = line;
    if (m_cursor.skipCount > 0)
        --m_cursor.skipCount;
    else if (!m_cursor.inSubprogram)
        m_parser.parseLine(m_reader->lineAt(line));
    else if (m_kept.contains(line))
        m_parser.replayLine(m_kept, line);
    else
        m_parser.parseLine(m_reader->lineAt(line), m_kept, line);
    if (!error().isEmpty())
        return false;
    m_cursor.nextLine += 1;
    // A body that runs off the end of the program without M17 returns from
    // every call there, and the walk goes on after the outermost call.
    if (m_cursor.inSubprogram && m_cursor.nextLine >= m_cursor.lineCount)
        m_processor->leaveAllCalls();
    if (!m_cursor.inSubprogram) {
        m_cursor.reachedLine = m_cursor.nextLine;
        m_reader->setProgress(m_cursor.nextLine);
    }
    return true;
}

bool GcodeProgramParser::takePieces(qint64 count)
{
    if (m_pieces.take(count))
        return true;
    if (error().isEmpty())
        m_processor->stop(m_pieces.errorAt(m_lineRead + 1));
    return false;
}

bool GcodeProgramParser::isCancelled() const { return m_reader && m_reader->isCancelled(); }
