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
#include <type_traits>

namespace {

// Growth for ordinary programs; longer texts get steps in proportion.
constexpr int LineStep = 1048576;
constexpr int EditedTextChunkCapacity = 8388608;
constexpr int OrdinaryContentLength = 33554433;

constexpr int Utf8Mib = 106;
constexpr int Latin1Mib = 4;
constexpr int AsciiMib = 3;

bool isAscii(const QByteArray &bytes)
{
    // One pass without early exit: the compiler reads it many bytes a step.
    unsigned char seen = 0;
    for (const char c : bytes)
        seen |= static_cast<unsigned char>(c);
    return seen < 0x80;
}

// The next c at or after from, else end.
const char *findChar(const char *from, const char *end, char c)
{
    const void *found = std::memchr(from, c, size_t(end - from));
    return found ? static_cast<const char *>(found) : end;
}

const char16_t *findChar(const char16_t *from, const char16_t *end, char16_t c)
{
    return std::find(from, end, c);
}

bool fitsLatin1(QStringView text)
{
    char16_t seen = 0;
    for (const QChar c : text)
        seen |= c.unicode();
    return seen <= 0xFF;
}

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
        editedLatin1.release();
    }

    void splitContent();
    template <class Char> void splitLines(const Char *text, int length);

    // A text in the narrowest form that holds it exactly: Latin-1 bytes when
    // every character fits in 8 bits (G-code nearly always does), else UTF-16.
    struct StoredText
    {
        QByteArray latin1;
        QString utf16;
        bool wide = false;

        static StoredText of(QString &&text)
        {
            StoredText stored;
            if (fitsLatin1(text)) {
                stored.latin1 = text.toLatin1();
            } else {
                stored.utf16 = std::move(text);
                stored.wide = true;
            }
            return stored;
        }

        int size() const { return wide ? utf16.size() : latin1.size(); }
        int bytes() const { return wide ? 2 * utf16.size() : latin1.size(); }
    };

    // The file as a text stream reads it: the locale's encoding unless a
    // byte-order mark names another. Bytes that every such encoding reads as
    // themselves are kept as they are, without a decode.
    static StoredText readText(QIODevice *device)
    {
        StoredText text;
        QByteArray bytes = device->readAll();
        QTextCodec *codec = QTextCodec::codecForUtfText(bytes, QTextCodec::codecForLocale());
        const int mib = codec->mibEnum();
        if (mib == Latin1Mib || ((mib == Utf8Mib || mib == AsciiMib) && isAscii(bytes))) {
            text.latin1 = std::move(bytes);
            return text;
        }
        QString decoded = codec->toUnicode(bytes);
        bytes = QByteArray();
        return StoredText::of(std::move(decoded));
    }

    ProgramData *owner;
    ProgramWithData *program;
    QString fileToLoad;
    QString currentFileName;
    // The source of a load from text. Shared with the content, not copied,
    // and kept after an unload so that a reload restores the program.
    StoredText textToLoad;
    // The line records point into it, so it is never written to.
    StoredText content;
    // The lines in order, side by side: a million lines take 16 MB.
    sequential_storage<ProgramLine> lines { LineStep };
    chunk_storage<char16_t> editedText { EditedTextChunkCapacity };
    chunk_storage<char> editedLatin1 { EditedTextChunkCapacity };
    std::function<void()> postLoadHook;
    bool contentSaved = true;
    bool trackContentSaved = true;
    bool hasLoadedLines = false;
    // The load check has not seen every line as it stands.
    bool editedSinceLoad = false;
};

void ProgramData::ProgramDataImpl::splitContent()
{
    releaseLines();
    if (content.wide)
        splitLines(reinterpret_cast<const char16_t *>(content.utf16.unicode()), content.size());
    else
        splitLines(content.latin1.constData(), content.size());
}

template <class Char> void ProgramData::ProgramDataImpl::splitLines(const Char *text, int length)
{
    const Char *const end = text + length;
    const Char cr = Char('\r');
    const Char lf = Char('\n');
    // CR LF files hold as many of each, CR or LF files none of the other.
    const int expected = int(std::max(std::count(text, end, lf), std::count(text, end, cr))) + 1;
    lines.setGrowStep(length <= OrdinaryContentLength ? LineStep : length / 32);
    lines.reserve(expected);

    using View = std::conditional_t<sizeof(Char) == 1, QLatin1String, QStringView>;
    // The next of each end is searched for again only once passed, so that
    // a file of one kind is read once.
    const Char *nextCr = findChar(text, end, cr);
    const Char *nextLf = findChar(text, end, lf);
    const Char *from = text;
    while (from < end) {
        if (nextCr < from)
            nextCr = findChar(from, end, cr);
        if (nextLf < from)
            nextLf = findChar(from, end, lf);
        const Char *lineEnd = std::min(nextCr, nextLf);
        lines.append(ProgramLine(View(from, int(lineEnd - from))));
        if (lineEnd == end)
            break;
        from = lineEnd + (lineEnd == nextCr && lineEnd + 1 == nextLf ? 2 : 1);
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
    d->textToLoad = ProgramDataImpl::StoredText();
    return load();
}

std::optional<QString> ProgramData::loadText(const QString &text)
{
    d->textToLoad = ProgramDataImpl::StoredText::of(QString(text));
    d->fileToLoad.clear();
    return load();
}

std::optional<QString> ProgramData::loadText(QString &&text)
{
    d->textToLoad = ProgramDataImpl::StoredText::of(std::move(text));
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
        if (std::optional<QString> converted = convertedContent(&file))
            d->content = ProgramDataImpl::StoredText::of(std::move(*converted));
        else
            d->content = ProgramDataImpl::readText(&file);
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
    d->editedSinceLoad = false;
    checkLoadedLines();
    if (d->postLoadHook)
        d->postLoadHook();
}

void ProgramData::doUnload()
{
    d->content = ProgramDataImpl::StoredText();
    d->releaseLines();
}

std::optional<QString> ProgramData::convertedContent(QIODevice *device)
{
    Q_UNUSED(device)
    return std::nullopt;
}

void ProgramData::checkLoadedLines() const { }

std::optional<QString> ProgramData::refusal() const
{
    // The load checked the lines as they came; only edits need a look.
    if (!d->editedSinceLoad)
        return std::nullopt;
    try {
        checkLoadedLines();
    } catch (const QString &reason) {
        return reason;
    }
    return std::nullopt;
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
        d->lines[i].visit([&out, lineEnd](auto text) { out << text << lineEnd; });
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
    d->content = ProgramDataImpl::StoredText();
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
    d->lines.insert(first, count, ProgramLine());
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
    if (*line == text)
        return;
    if (text.isEmpty()) {
        *line = ProgramLine();
    } else if (fitsLatin1(text)) {
        char *copy = d->editedLatin1.take(text.size());
        // Exact: every character was checked to fit.
        std::transform(text.cbegin(), text.cend(), copy,
            [](QChar c) { return char(static_cast<unsigned char>(c.unicode())); });
        *line = ProgramLine(QLatin1String(copy, text.size()));
    } else {
        char16_t *copy = d->editedText.take(text.size());
        std::memcpy(copy, text.unicode(), sizeof(char16_t) * size_t(text.size()));
        *line = ProgramLine(QStringView(copy, text.size()));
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
    const qint64 bytes = 360 + qint64(d->content.bytes()) + 32
        + qint64(sizeof(ProgramLine)) * qint64(d->lines.capacity()) + d->editedText.memUsage()
        + d->editedLatin1.memUsage();
    return int(std::min<qint64>(bytes, std::numeric_limits<int>::max()));
}

void ProgramData::markEdited()
{
    d->editedSinceLoad = true;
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
