#pragma once

#include "aprogramdata.h"

#include "util/deferredcall.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class ProgramWithData;
class ProgramLine;

// The text of one program as lines, each ended by CR LF, LF or CR alone, as
// the controller ends a line. The whole text is held once and the lines
// are views into it; edited lines point into a store of their own. A line
// record keeps its address until the next load, unload, clear or exchange.
// Texts whose characters all fit in 8 bits are held as Latin-1, others as
// UTF-16: either way each line reads back exactly as it was loaded.
//
// Line indices are 0-based. Edits outside the program are ignored.
class ProgramData : public AProgramDataLines
{
    Q_OBJECT

public:
    // The program class stands in a higher layer, so it comes apart from the
    // QObject parent (which is normally the program itself).
    explicit ProgramData(QObject *parent = nullptr, ProgramWithData *program = nullptr);
    ~ProgramData() override;

    // Each loads only from UNLOADED (unload first) and returns what load()
    // returns; the source is kept so that a reload reads it again.
    std::optional<QString> loadFile(const QString &fileName);
    std::optional<QString> loadText(const QString &text);
    // Takes the text over.
    std::optional<QString> loadText(QString &&text);

    // Writes every line followed by "\r\n". The file is replaced only once
    // everything was written; on failure the old file stays and false is
    // returned.
    bool save(const QString &fileName);
    // Empties the program for a new file.
    void clear();
    // Exchanges the whole contents of two data objects; only this one
    // announces the change.
    void swapData(ProgramData *other);

    void insertLines(int first, int count);
    void removeLines(int first, int count);
    void setLine(int index, const QString &text);

    int lineCount() const;
    // Why the lines as they stand now, edits included, can't run, as a load
    // would refuse them; none when they can.
    std::optional<QString> refusal() const;
    // Null outside the program.
    const ProgramLine *lineAt(int index) const;
    QString fileName() const;
    ProgramWithData *program() const;
    bool isContentSaved() const;
    bool hasLoadedLines() const;
    int contentLength() const;

    // Runs at the end of every load that read its source.
    void setPostLoadHook(std::function<void()> hook);
    // Edits made while the returned guard lives leave the content-saved flag
    // as it is.
    DeferredCall contentSavedChangeBlocker();

    int memUsage() const override;

Q_SIGNALS:
    void fileNameChanged();
    void contentSavedChanged();
    void hasLoadedLinesChanged();

protected:
    void doLoad() override;
    void doUnload() override;
    // The text that stands for a file being loaded, such as a drawing's
    // conversion; none reads the file as text.
    virtual std::optional<QString> convertedContent(QIODevice *device);
    // Refuses lines just loaded that can't run as they stand by throwing the
    // reason; accepts every line by default.
    virtual void checkLoadedLines() const;

private:
    class ProgramDataImpl;

    void markEdited();
    void updateHasLoadedLines();

    std::unique_ptr<ProgramDataImpl> d;
};
