#include "gcodeprogramparser.h"

#include "programdatareader.h"
#include "subprogramend.h"
#include "subprogramline.h"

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
    m_labelsFrom = m_labelsTo = 0;
    return taken;
}

void SubprogramsProcessor::subprogramLabel(int number)
{
    const int line = m_cursor->line;
    SubprogramEntry *entry = findSubprogram(number);
    if (!entry)
        entry = addSubprogram(number, line);
    // Inside a body an O word is one more line of it: the body runs on to
    // its own end, as the executor sends it.
    if (!m_calls.isEmpty())
        return;
    // In the program's own order a definition is stepped over up to its own
    // end, as the executor steps over it, a number defined twice included.
    const bool first = entry->firstLine == line;
    const int close = first && entry->endLine >= 0
        ? entry->endLine
        : m_definitionEnds.after(*m_reader, m_words, line);
    if (close < 0)
        return;
    if (first)
        entry->endLine = close;
    m_cursor->skipCount = close - line;
}

SubprogramEntry *SubprogramsProcessor::scanForLabel(int number)
{
    // The reached line only grows: a scan that starts among the lines an
    // earlier one read goes on after them.
    int scannedFrom = m_cursor->reachedLine;
    int line = scannedFrom;
    if (m_labelsFrom <= line && line <= m_labelsTo) {
        scannedFrom = m_labelsFrom;
        line = m_labelsTo;
    }
    for (; line < m_cursor->lineCount; ++line) {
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
            if (label == number) {
                // The words after it on this line are not read yet.
                m_labelsFrom = scannedFrom;
                m_labelsTo = line;
                return entry;
            }
        }
    }
    m_labelsFrom = scannedFrom;
    m_labelsTo = m_cursor->lineCount;
    return nullptr;
}

void SubprogramsProcessor::subprogramCall(const SubprogramCall &call)
{
    if (!m_error.isEmpty())
        return;
    // Found also for a call that runs no body: the executor calls the
    // subprograms the walk knows, and the walk may end before it reaches
    // their O lines.
    SubprogramEntry *entry = findSubprogram(call.programNumber);
    if (!entry)
        entry = scanForLabel(call.programNumber);
    if (!entry) {
        // The executor fails the run there: the controller refuses the call.
        if (!m_reader->isCancelled())
            stop(subprogram::unknownCallError(call.programNumber));
        return;
    }
    if (call.repeatCount < 0) {
        // The executor fails the run there.
        stop(subprogram::badRepeatCountError());
        return;
    }
    if (call.repeatCount == 0)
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
    // An end outside any body is sent as it stands and the run goes on.
    if (m_calls.isEmpty())
        return;
    m_subprograms[m_calls.last().entry].endLine = m_cursor->line;
    endBody();
}

void SubprogramsProcessor::programEnd() { m_cursor->programEnded = true; }

bool SubprogramsProcessor::acceptsLine(const GcodeWords &words)
{
    const QStringView stray = subprogram::strayWord(words);
    if (stray.isEmpty())
        return true;
    stop(subprogram::strayWordError(m_cursor->line + 1, stray));
    return false;
}

void SubprogramsProcessor::endBodyAtProgramEnd()
{
    if (!m_calls.isEmpty())
        endBody();
}

void SubprogramsProcessor::endBody()
{
    CallFrame &frame = m_calls.last();
    if (--frame.remaining > 0) {
        m_cursor->nextLine = m_subprograms[frame.entry].firstLine;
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
    const bool atEnd = (m_cursor.reachedLine >= m_cursor.lineCount && !m_cursor.inSubprogram)
        || m_cursor.programEnded;
    if (!m_reader || atEnd || !error().isEmpty())
        return false;
    if (m_reader->isCancelled() || !countStep())
        return false;
    const int line = m_cursor.nextLine;
    m_cursor.line = line;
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
    // A body without an end line ends at the program's end, as the executor
    // ends it; each pass of a repeated empty body there counts as a line.
    while (m_cursor.inSubprogram && m_cursor.nextLine >= m_cursor.lineCount) {
        if (m_reader->isCancelled() || !countStep())
            return false;
        m_processor->endBodyAtProgramEnd();
        m_cursor.nextLine += 1;
    }
    if (!m_cursor.inSubprogram) {
        m_cursor.reachedLine = m_cursor.nextLine;
        m_reader->setProgress(m_cursor.nextLine);
    }
    if (m_cursor.programEnded)
        m_reader->setProgress(m_cursor.lineCount);
    return true;
}

bool GcodeProgramParser::countStep()
{
    if (++m_steps <= m_cursor.lineCount + m_maxRepeatedLines)
        return true;
    m_processor->stop(
        QStringLiteral("Subprogram repeats read more than %1 lines").arg(m_steps - 1));
    return false;
}

bool GcodeProgramParser::takePieces(qint64 count)
{
    if (m_pieces.take(count))
        return true;
    if (error().isEmpty())
        m_processor->stop(m_pieces.errorAt(m_cursor.line + 1));
    return false;
}

bool GcodeProgramParser::isCancelled() const { return m_reader && m_reader->isCancelled(); }
