#pragma once

#include "aprogramdata.h"

#include <QString>

#include <memory>

class ProgramData;
class ProgramLine;

// The execution table of a program: a state and a controller response per
// line. A child of the program's ProgramData, it follows that data's lines;
// line edits made here go to the program text, and the table changes its own
// rows only when the text's signals come back.
class TableProgramData : public AProgramDataLines
{
    Q_OBJECT

public:
    enum LineState { InQueue = 0, Sent, Processed, Running, Completed, Skipped, Replaced };
    Q_ENUM(LineState)

    explicit TableProgramData(AProgramData *parentData);
    ~TableProgramData() override;

    int lineCount() const;
    int state(int line) const;
    // Processed is ignored once the line is Running or Completed: a late
    // reply must not move a line back.
    void setState(int line, int state);
    const ProgramLine *response(int line) const;
    // Each distinct text is stored once, however many lines share it.
    void setResponse(int line, const QString &text);
    // Lines before firstQueued become Completed with "ok" (or Skipped with
    // "skipped"), the rest InQueue without response; a negative firstQueued
    // marks every line done. Tables of fewer than two lines are left alone.
    void reset(int firstQueued, bool completed);

    void insertLines(int first, int count);
    void removeLines(int first, int count);
    void setLine(int line, const QString &text);
    const ProgramLine *lineAt(int line) const;

    int memUsage() const override;

protected:
    void doLoad() override;
    void doUnload() override;

private:
    class TableProgramDataImpl;

    void followInsertStart(int first, int count);
    void followRemoveStart(int first, int count);

    std::unique_ptr<TableProgramDataImpl> d;
};
