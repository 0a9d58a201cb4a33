/*
 * Keeps two parallel sequences, a state byte and a response pointer for each program line, with
 * the response records and their characters in separate chunked stores. While the table is loaded,
 * the program's insert and remove signals change both sequences together and are passed on to the
 * table's own listeners. A program reset unloads the table and, if it was loaded before, loads it
 * again with fresh rows. Edits of lines go the other way, to the program, and reach the rows
 * through those signals.
 */
#include "tableprogramdata.h"

#include "chunkstorage.h"
#include "programdata.h"
#include "programline.h"
#include "sequentialstorage.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>

#include <cstring>
#include <limits>
#include <utility>

namespace {

// 16777216 one-byte states, 2097152 pointers of 8 bytes and 8388608 characters of 2 bytes each
// come to 16 MiB.
constexpr int StatesStep = 16777216;
constexpr int ResponseIndexStep = 2097152;
constexpr int ResponseChunkCapacity = 1048576;
constexpr int ResponseTextChunkCapacity = 8388608;

} // namespace

class TableProgramData::TableProgramDataImpl
{
public:
    explicit TableProgramDataImpl(ProgramData *program)
        : program(program)
    { }

    void release()
    {
        states.release();
        responseIndex.release();
        responseRecords.release();
        responseText.release();
    }

    // A row gets its response record with its first response: a program of
    // a million lines is mostly loaded and looked at, not run.
    void insertRows(int first, int count)
    {
        // Both sequences must always get the same rows, since a line number indexes either one and
        // only the count of states is checked.
        states.insert(first, count, InQueue);
        responseIndex.insert(first, count, nullptr);
    }

    void setResponse(int line, const ProgramLine &response)
    {
        // A reference to the slot itself, so that a newly taken record is entered in the index;
        // later responses overwrite that same record.
        ProgramLine *&record = responseIndex[line];
        if (!record)
            record = responseRecords.take();
        *record = response;
    }

    // The text as stored, storing it when it is not yet.
    ProgramLine storeText(QStringView text)
    {
        // Looks for the text anywhere in the used characters, not only at the start of an earlier
        // text: once "skipped" is stored, "skip" becomes a view of its first four characters.
        // Stored characters must therefore not be changed while responses refer to them.
        for (auto chunk = responseText.firstChunk(); chunk; chunk = chunk->next) {
            const QStringView used(chunk->records, chunk->used());
            const auto found = used.indexOf(text);
            if (found >= 0)
                return ProgramLine(used.mid(found, text.size()));
        }
        if (text.isEmpty())
            return ProgramLine();
        char16_t *copy = responseText.take(int(text.size()));
        // The store counts characters, memcpy counts bytes: "ok" takes 2 characters and copies 4
        // bytes.
        std::memcpy(copy, text.data(), sizeof(char16_t) * size_t(text.size()));
        return ProgramLine(QStringView(copy, text.size()));
    }

    // Becomes null when the program is destroyed, so the methods test it before each use.
    QPointer<ProgramData> program;
    sequential_storage<quint8> states { StatesStep };
    sequential_storage<ProgramLine *> responseIndex { ResponseIndexStep };
    chunk_storage<ProgramLine> responseRecords { ResponseChunkCapacity };
    chunk_storage<char16_t> responseText { ResponseTextChunkCapacity };
    bool reloadAfterReset = false;
    // Receiver of the connections to the program. As the last member it is destroyed first, which
    // cuts the connections before the rows go away.
    QObject context;
};

TableProgramData::TableProgramData(AProgramData *parentData)
    : AProgramDataLines(parentData)
    , d(std::make_unique<TableProgramDataImpl>(qobject_cast<ProgramData *>(parentData)))
{
    // Null when the parent is not a ProgramData; the table then follows nothing and loads with no
    // rows.
    ProgramData *program = d->program;
    if (!program)
        return;
    QObject *context = &d->context;
    connect(program, &AProgramDataLines::insertStart, context,
        [this](int first, int count) { followInsertStart(first, count); });
    // The rows were already inserted at the start signal; only the end is left to announce.
    connect(program, &AProgramDataLines::insertEnd, context, [this] {
        if (isLoaded())
            Q_EMIT insertEnd();
    });
    connect(program, &AProgramDataLines::removeStart, context,
        [this](int first, int count) { followRemoveStart(first, count); });
    connect(program, &AProgramDataLines::removeEnd, context, [this] {
        if (isLoaded())
            Q_EMIT removeEnd();
    });
    // Only a table that was loaded comes back with the new lines.
    connect(program, &AProgramDataLines::resetStart, context, [this] {
        // Must be noted before unload(), after which isLoaded() would no longer tell.
        d->reloadAfterReset = isLoaded();
        unload();
    });
    connect(program, &AProgramDataLines::resetEnd, context, [this] {
        // The flag is cleared as it is read, so one reset causes at most one reload; a table that
        // was loaded again in between is left as it is.
        if (std::exchange(d->reloadAfterReset, false) && isUnloaded())
            load();
    });
    connect(program, &AProgramDataLines::lineChanged, context, [this](int line) {
        if (isLoaded())
            Q_EMIT lineChanged(line);
    });
}

// Runs while d still exists, as members are destroyed only after the destructor's body.
TableProgramData::~TableProgramData() { cancelUsers(); }

void TableProgramData::followInsertStart(int first, int count)
{
    if (!isLoaded())
        return;
    // Announced before the rows change: inserting 3 rows into 10, a directly connected listener
    // still counts 10 here and 13 at insertEnd.
    Q_EMIT insertStart(first, count);
    d->insertRows(first, count);
}

void TableProgramData::followRemoveStart(int first, int count)
{
    if (!isLoaded())
        return;
    Q_EMIT removeStart(first, count);
    // Only the index entries go; the response records of removed rows stay in their store until
    // the next release.
    d->states.remove(first, count);
    d->responseIndex.remove(first, count);
}

void TableProgramData::doLoad()
{
    const int lines = d->program ? d->program->lineCount() : 0;
    d->release();
    d->insertRows(0, lines);
}

void TableProgramData::doUnload() { d->release(); }

int TableProgramData::lineCount() const { return d->states.count(); }

int TableProgramData::state(int line) const
{
    // A line outside the table reads as InQueue rather than failing.
    return line >= 0 && line < lineCount() ? int(d->states[line]) : int(InQueue);
}

void TableProgramData::setState(int line, int state)
{
    if (line < 0 || line >= lineCount())
        return;
    const int current = d->states[line];
    if (state == Processed && (current == Running || current == Completed))
        return;
    d->states[line] = quint8(state);
}

const ProgramLine *TableProgramData::response(int line) const
{
    // One shared blank response, so that null means there is no such line and a blank one that the
    // line has no response yet.
    static const ProgramLine none;
    if (line < 0 || line >= lineCount())
        return nullptr;
    const ProgramLine *record = d->responseIndex[line];
    return record ? record : &none;
}

void TableProgramData::setResponse(int line, const QString &text)
{
    if (line < 0 || line >= lineCount())
        return;
    d->setResponse(line, d->storeText(text));
}

void TableProgramData::reset(int firstQueued, bool completed)
{
    const int lines = lineCount();
    if (lines < 2)
        return;
    QElapsedTimer timer;
    timer.start();
    // With 10 lines, -1 gives 10 done lines, 4 gives 4 and 15 is cut to 10.
    const int done = firstQueued < 0 ? lines : std::min(firstQueued, lines);
    const quint8 doneState = quint8(completed ? Completed : Skipped);
    for (int i = 0; i < lines; ++i)
        d->states[i] = i < done ? doneState : quint8(InQueue);
    // Existing records may still refer to the released characters, so the last loop has to
    // overwrite each record in the index, with the new response or with a blank one.
    d->responseText.release();
    const QString ok = QStringLiteral("ok");
    const QString skipped = QStringLiteral("skipped");
    const ProgramLine okResponse = d->storeText(ok);
    const ProgramLine skippedResponse = d->storeText(skipped);
    const ProgramLine doneResponse = completed ? okResponse : skippedResponse;
    for (int i = 0; i < lines; ++i) {
        if (i < done)
            d->setResponse(i, doneResponse);
        else if (d->responseIndex[i])
            *d->responseIndex[i] = ProgramLine();
    }
    qDebug() << "TableProgramData::reset:" << timer.elapsed();
}

void TableProgramData::insertLines(int first, int count)
{
    if (d->program)
        d->program->insertLines(first, count);
}

void TableProgramData::removeLines(int first, int count)
{
    if (d->program)
        d->program->removeLines(first, count);
}

void TableProgramData::setLine(int line, const QString &text)
{
    if (d->program)
        d->program->setLine(line, text);
}

const ProgramLine *TableProgramData::lineAt(int line) const
{
    // The text is not kept here; it is asked of the program whether or not this table is loaded.
    return d->program ? d->program->lineAt(line) : nullptr;
}

int TableProgramData::memUsage() const
{
    // Counts reserved capacity, not rows in use. The sum is made in 64 bits and cut to the largest
    // int, 2147483647, because 300 million index slots alone would come to 2.4 billion bytes.
    const qint64 bytes = 360 + qint64(d->states.capacity())
        + 8 * qint64(d->responseIndex.capacity()) + d->responseRecords.memUsage()
        + d->responseText.memUsage();
    return int(std::min<qint64>(bytes, std::numeric_limits<int>::max()));
}
