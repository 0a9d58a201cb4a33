#include "programdata.h"

#include "chunkstorage.h"
#include "programline.h"
#include "sequentialstorage.h"

#include <QDebug>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Growth for ordinary programs; longer texts get steps in proportion.
constexpr int LineStep = 1048576;
constexpr int EditedTextChunkCapacity = 8388608;
constexpr int OrdinaryContentLength = 33554433;

} // namespace

class ProgramData::ProgramDataImpl
{
public:
    ProgramDataImpl(ProgramData *owner, ProgramWithData *program)
        : owner(owner)
        , program(program)
    { }

    void releaseLines()
    {
        lines.release();
        editedText.release();
    }

    void splitContent();

    ProgramData *owner;
    ProgramWithData *program;
    QString fileToLoad;
    QString currentFileName;
    // The source of a load from text. Shared with the content, not copied,
    // and kept after an unload so that a reload restores the program.
    QString textToLoad;
    // The line records point into it, so it is never written to.
    QString content;
    // The lines in order, side by side: a million lines take 16 MB.
    sequential_storage<ProgramLine> lines { LineStep };
    chunk_storage<char16_t> editedText { EditedTextChunkCapacity };
    std::function<void()> postLoadHook;
    bool contentSaved = true;
    bool trackContentSaved = true;
    bool hasLoadedLines = false;
};

void ProgramData::ProgramDataImpl::splitContent()
{
    const int length = content.size();
    const auto *units = reinterpret_cast<const char16_t *>(content.unicode());
    const auto *end = units + length;
    const int expected = int(std::count(units, end, u'\n')) + 1;

    releaseLines();
    lines.setGrowStep(length <= OrdinaryContentLength ? LineStep : length / 32);
    lines.reserve(expected);

    const QChar *text = content.unicode();
    const auto addLine = [&](int from, int to) {
        lines.append(ProgramLine { to - from, text + from });
    };
    int from = 0;
    while (from < length) {
        const auto *feed = std::find(units + from, end, u'\n');
        if (feed == end) {
            addLine(from, length);
            break;
        }
        const int at = int(feed - units);
        addLine(from, at > from && units[at - 1] == u'\r' ? at - 1 : at);
        from = at + 1;
    }
}

ProgramData::ProgramData(QObject *parent, ProgramWithData *program)
    : AProgramDataLines(parent)
    , d(std::make_unique<ProgramDataImpl>(this, program))
{
    connect(this, &AProgramData::loadEnd, this, &ProgramData::updateHasLoadedLines);
    connect(this, &AProgramData::unloadEnd, this, &ProgramData::updateHasLoadedLines);
}

ProgramData::~ProgramData()
{
    // Background parsers read the text that goes with d.
    cancelUsers();
}

std::optional<QString> ProgramData::loadFile(const QString &fileName)
{
    d->fileToLoad = fileName;
    d->textToLoad.clear();
    return load();
}

std::optional<QString> ProgramData::loadText(const QString &text)
{
    d->textToLoad = text;
    d->fileToLoad.clear();
    return load();
}

std::optional<QString> ProgramData::loadText(QString &&text)
{
    std::swap(d->textToLoad, text);
    d->fileToLoad.clear();
    return load();
}

void ProgramData::doLoad()
{
    if (!d->fileToLoad.isEmpty()) {
        QFile file(d->fileToLoad);
        const auto cannotRead = [&file] {
            return tr("Can't open file: %1\n%2").arg(file.fileName(), file.errorString());
        };
        if (!file.open(QIODevice::ReadOnly))
            throw cannotRead();
        d->content = readContent(&file);
        // A read that broke off must not pass for the whole program.
        if (file.error() != QFileDevice::NoError)
            throw cannotRead();
        if (d->currentFileName != d->fileToLoad) {
            d->currentFileName = d->fileToLoad;
            Q_EMIT fileNameChanged();
        }
        if (!d->contentSaved && d->trackContentSaved) {
            d->contentSaved = true;
            Q_EMIT contentSavedChanged();
        }
    } else {
        d->content = d->textToLoad;
    }
    d->splitContent();
    if (d->postLoadHook)
        d->postLoadHook();
}

void ProgramData::doUnload()
{
    d->content = QString();
    d->releaseLines();
}

QString ProgramData::readContent(QIODevice *device)
{
    // As a text stream reads it: the locale's encoding unless a byte-order
    // mark names another; one decode of the whole file is much faster.
    const QByteArray bytes = device->readAll();
    return QTextCodec::codecForUtfText(bytes, QTextCodec::codecForLocale())->toUnicode(bytes);
}

bool ProgramData::save(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    qDebug() << "[prog_data]"
             << "Saving program data" << d.get();
    // Written aside and put in place only when complete, so a failed save
    // never costs the old file.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "[prog_data]"
                   << "Can't save" << fileName << file.errorString();
        return false;
    }
    QTextStream out(&file);
    const QLatin1String lineEnd("\r\n");
    for (int i = 0; i < lineCount(); ++i)
        out << d->lines[i].view() << lineEnd;
    out.flush();
    if (out.status() != QTextStream::Ok || !file.commit()) {
        qWarning() << "[prog_data]"
                   << "Can't save" << fileName << file.errorString();
        return false;
    }
    if (d->currentFileName != fileName) {
        d->currentFileName = fileName;
        Q_EMIT fileNameChanged();
    }
    if (!d->contentSaved && d->trackContentSaved) {
        d->contentSaved = true;
        Q_EMIT contentSavedChanged();
    }
    return true;
}

void ProgramData::clear()
{
    Q_EMIT resetStart();
    d->content = QString();
    d->releaseLines();
    if (!d->currentFileName.isEmpty()) {
        d->currentFileName.clear();
        Q_EMIT fileNameChanged();
    }
    if (!d->contentSaved && d->trackContentSaved) {
        d->contentSaved = true;
        Q_EMIT contentSavedChanged();
    }
    Q_EMIT resetEnd();
    updateHasLoadedLines();
}

void ProgramData::swapData(ProgramData *other)
{
    if (!other || other == this)
        return;
    Q_EMIT resetStart();
    // The has-lines flag describes its owner as the listeners last heard it.
    const bool hadLines = d->hasLoadedLines;
    const bool otherHadLines = other->d->hasLoadedLines;
    std::swap(d, other->d);
    d->owner = this;
    other->d->owner = other;
    // Only the text and its lines change hands: each keeps its file, its
    // source for a reload and its saved state, so a program showing
    // another text is still saved to and reloaded from its own file.
    std::swap(d->program, other->d->program);
    std::swap(d->fileToLoad, other->d->fileToLoad);
    std::swap(d->currentFileName, other->d->currentFileName);
    std::swap(d->textToLoad, other->d->textToLoad);
    std::swap(d->postLoadHook, other->d->postLoadHook);
    std::swap(d->contentSaved, other->d->contentSaved);
    std::swap(d->trackContentSaved, other->d->trackContentSaved);
    d->hasLoadedLines = hadLines;
    other->d->hasLoadedLines = otherHadLines;
    Q_EMIT resetEnd();
    updateHasLoadedLines();
    other->updateHasLoadedLines();
}

void ProgramData::insertLines(int first, int count)
{
    if (first < 0 || first > lineCount() || count <= 0)
        return;
    const bool announce = state() != LOADING;
    if (announce)
        Q_EMIT insertStart(first, count);
    d->lines.insert(first, count, ProgramLine { 0, nullptr });
    markEdited();
    if (announce)
        Q_EMIT insertEnd();
    updateHasLoadedLines();
}

void ProgramData::removeLines(int first, int count)
{
    if (first < 0 || count <= 0 || count > lineCount() - first)
        return;
    const bool announce = state() != LOADING;
    if (announce)
        Q_EMIT removeStart(first, count);
    d->lines.remove(first, count);
    markEdited();
    if (announce)
        Q_EMIT removeEnd();
    updateHasLoadedLines();
}

void ProgramData::setLine(int index, const QString &text)
{
    if (index < 0 || index >= lineCount())
        return;
    ProgramLine *line = &d->lines[index];
    if (line->view() == QStringView(text))
        return;
    if (text.isEmpty()) {
        *line = ProgramLine { 0, nullptr };
    } else {
        char16_t *copy = d->editedText.take(text.size());
        std::memcpy(copy, text.unicode(), sizeof(char16_t) * size_t(text.size()));
        *line = ProgramLine { text.size(), reinterpret_cast<const QChar *>(copy) };
    }
    markEdited();
    if (state() != LOADING)
        Q_EMIT lineChanged(index);
}

int ProgramData::lineCount() const { return d->lines.count(); }

const ProgramLine *ProgramData::lineAt(int index) const
{
    return index >= 0 && index < lineCount() ? &d->lines[index] : nullptr;
}

QString ProgramData::fileName() const { return d->currentFileName; }

ProgramWithData *ProgramData::program() const { return d->program; }

bool ProgramData::isContentSaved() const { return d->contentSaved; }

bool ProgramData::hasLoadedLines() const { return d->hasLoadedLines; }

int ProgramData::contentLength() const { return d->content.size(); }

void ProgramData::setPostLoadHook(std::function<void()> hook) { d->postLoadHook = std::move(hook); }

DeferredCall ProgramData::contentSavedChangeBlocker()
{
    d->trackContentSaved = false;
    return DeferredCall([owner = QPointer<ProgramData>(this)] {
        if (owner)
            owner->d->trackContentSaved = true;
    });
}

int ProgramData::memUsage() const
{
    const qint64 bytes = 360 + 2 * qint64(d->content.size()) + 32
        + qint64(sizeof(ProgramLine)) * qint64(d->lines.capacity()) + d->editedText.memUsage();
    return int(std::min<qint64>(bytes, std::numeric_limits<int>::max()));
}

void ProgramData::markEdited()
{
    if (d->contentSaved && d->trackContentSaved) {
        d->contentSaved = false;
        Q_EMIT contentSavedChanged();
    }
}

void ProgramData::updateHasLoadedLines()
{
    const bool hasLines = isLoaded() && lineCount() > 0;
    if (hasLines == d->hasLoadedLines)
        return;
    d->hasLoadedLines = hasLines;
    Q_EMIT hasLoadedLinesChanged();
}
