#pragma once

#include "gcodelexer.h"
#include "gcodeparser.h"
#include "piecebudget.h"
#include "sequentialstorage.h"
#include "subprogramend.h"

#include <QHash>
#include <QString>

class ProgramDataReader;

struct SubprogramEntry
{
    int number;
    int firstLine; // the line of its O word
    int endLine; // the line that closes its body (M99 or M17), -1 until known
};

struct CallFrame
{
    int kind;
    int number;
    int remaining;
    int returnLine;
    int entry; // the index of the subprogram's entry in the table
};

// Where the walk of a program stands; the subprogram processor moves it.
struct ProgramLineCursor
{
    int lineCount = 0;
    int reachedLine = 0; // one past the last line reached in program order
    int nextLine = 0;
    int line = 0; // the line being read; a call on it moves next line away
    bool inSubprogram = false;
    int skipCount = 0;
    // M2 or M30 was read, in a body too: the executor sends nothing after
    // it, so the walk ends with that line.
    bool programEnded = false;
};

// Keeps the known subprograms and the active calls, and moves the walk when
// the parser meets an O word, the end of a body or a call.
class SubprogramsProcessor : public GcodeParser::SubprogramsDelegate
{
public:
    // Deeper nesting means a subprogram that calls itself.
    static constexpr int MaxCallDepth = 64;

    explicit SubprogramsProcessor(ProgramLineCursor *cursor);

    void setSource(ProgramDataReader *reader) { m_reader = reader; }

    void subprogramLabel(int number) override;
    void subprogramReturn() override;
    void programEnd() override;
    void subprogramCall(const SubprogramCall &call) override;
    // Refuses, and stops the walk at, a line that holds a word beside a
    // subprogram's O word, call or end: such a line is never sent.
    bool acceptsLine(const GcodeWords &words) override;

    // The first entry with that number; valid until the next entry is added.
    SubprogramEntry *findSubprogram(int number);
    SubprogramEntry *addSubprogram(int number, int firstLine);
    sequential_storage<SubprogramEntry> takeSubprograms();

    int callDepth() const { return m_calls.count(); }
    // The body being read reached the program's end without an end line:
    // it ends there, and the call repeats or returns as at an end line.
    void endBodyAtProgramEnd();
    // Set when the walk must stop: the calls nest too deep, or repeat for
    // too long.
    const QString &error() const { return m_error; }
    void stop(const QString &error);

private:
    SubprogramEntry *scanForLabel(int number);
    void endBody();

    ProgramLineCursor *m_cursor;
    ProgramDataReader *m_reader = nullptr;
    sequential_storage<SubprogramEntry> m_subprograms { 85 };
    // Number to the index of its first entry: a program of many labels is
    // not searched through for each O word.
    QHash<int, int> m_subprogramIndex;
    sequential_storage<CallFrame> m_calls { 64 };
    GcodeLexer m_words;
    // Every label of the lines [m_labelsFrom, m_labelsTo) is in the table:
    // calls of many subprograms defined after them read each line once.
    int m_labelsFrom = 0;
    int m_labelsTo = 0;
    subprogram::DefinitionEnds m_definitionEnds;
    QString m_error;
};

// A walk of a program in execution order: definitions are stepped over where
// they stand, bodies are read again at every call.
class GcodeProgramParser
{
public:
    // Repeated bodies may read this many lines more than the program has; a
    // few bytes of repeat counts must not keep the walk busy for hours.
    static constexpr qint64 DefaultMaxRepeatedLines = 50000000;

    GcodeProgramParser();
    ~GcodeProgramParser();

    void setSource(ProgramDataReader *reader);
    void setMaxRepeatedLines(qint64 count) { m_maxRepeatedLines = count; }
    // The pieces (or planner blocks) the whole walk may be cut into.
    void setMaxPieces(qint64 count) { m_pieces.setLimit(count); }
    // The memory that may keep the words of subprogram lines, so that a body
    // read at every call is split at most twice; 0 splits every line at
    // every read.
    void setMaxKeptBytes(qint64 bytes) { m_kept.setMaxBytes(bytes); }
    // One line of the walk; false when it is over, cancelled or stopped by an
    // error.
    bool parseNextLine();

    GcodeParser &parser() { return m_parser; }
    SubprogramsProcessor &subprograms() { return *m_processor; }
    const ProgramLineCursor &cursor() const { return m_cursor; }
    int reachedLine() const { return m_cursor.reachedLine; }
    // Why the walk stopped early, empty when it did not.
    const QString &error() const { return m_processor->error(); }
    // Counts pieces cut from the moves of the line just read; false once the
    // program's budget is spent, and the walk stops with an error naming
    // that line.
    bool takePieces(qint64 count);
    bool isCancelled() const;

private:
    // False, with the walk stopped, once repeats read too many lines.
    bool countStep();

    GcodeParser m_parser;
    ProgramLineCursor m_cursor;
    std::unique_ptr<SubprogramsProcessor> m_processor;
    ProgramDataReader *m_reader = nullptr;
    qint64 m_steps = 0;
    qint64 m_maxRepeatedLines = DefaultMaxRepeatedLines;
    PieceBudget m_pieces;
    LexedLines m_kept;
};
