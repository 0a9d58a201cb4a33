#include "dxfparser.h"

#include "dxfelementfactory.h"

#include <QHash>
#include <QIODevice>
#include <QTextStream>
#include <QVector>
#include <QtMath>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace dxf {

namespace {

// The sentinel that opens a binary DXF file: its name line, CR LF, ^Z, NUL.
const char binarySentinel[] = "AutoCAD Binary DXF\r\n\x1a";
constexpr int binarySentinelSize = sizeof(binarySentinel); // with the NUL

// Kinds named in the refusal of a drawing with nothing to cut; the rest are
// counted together.
constexpr int maxFoundKinds = 12;
// A name longer than this is cut short in messages.
constexpr int maxQuotedLength = 40;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

enum class Section { None, Header, Entities, Blocks, Other };

Section sectionNamed(const QString &name)
{
    if (name == QLatin1String("HEADER"))
        return Section::Header;
    if (name == QLatin1String("ENTITIES"))
        return Section::Entities;
    if (name == QLatin1String("BLOCKS"))
        return Section::Blocks;
    return Section::Other;
}

double numberOrNan(const QString &text)
{
    bool isNumber = false;
    const double value = text.toDouble(&isNumber);
    return isNumber ? value : nan;
}

// Most values hold no blank at all and are taken as they are; only the
// others are worth a new string.
bool needsSimplifying(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

QString quoted(const QString &text)
{
    return text.size() <= maxQuotedLength ? text : text.left(maxQuotedLength) + QChar(0x2026);
}

// The millimetres in one drawing unit of "$INSUNITS"; 0 for a unit that no
// cutting machine's drawing is made in.
double millimetresPerUnit(int units)
{
    switch (units) {
    case 0: // unitless: read as millimetres, as drawings always were
    case 4:
        return 1;
    case 1:
        return 25.4;
    case 5:
        return 10;
    case 6:
        return 1000;
    default:
        return 0;
    }
}

} // namespace

struct DxfParser::Impl
{
    ~Impl()
    {
        qDeleteAll(elements);
        delete current;
    }

    ElementList elements;
    int pairLine = 0;
    bool ended = false;

    // The object being collected: an element, or an entity that is refused
    // unless it lies in paper space.
    bool collecting = false;
    DxfElement *current = nullptr;
    QString currentName;
    QString currentRefusal;
    EntityInput input;
    // A vertex's or control point's X until its Y comes.
    std::optional<double> pendingX;

    Section section = Section::None;
    int sectionLine = 0;
    QString sectionName;
    bool expectSectionName = false;
    QString headerVariable;
    double unitScale = 1;
    bool entityRead = false;

    QString firstRefusal;
    int chords = 0;
    QVector<std::pair<QString, int>> found;
    QHash<QString, int> foundIndex;
    int otherFound = 0;
};

DxfParser::DxfParser(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
{ }

DxfParser::~DxfParser() = default;

void DxfParser::refuseLine(int line, const QString &reason) const
{
    throw tr("line %1: %2").arg(line).arg(reason);
}

ElementList DxfParser::parse(QIODevice *device, double arcTolerance)
{
    d = std::make_unique<Impl>();
    try {
        readPairs(device, arcTolerance);
    } catch (...) {
        // What was read of a refused drawing is of no use to anybody.
        d = std::make_unique<Impl>();
        throw;
    }
    return std::exchange(d->elements, {});
}

void DxfParser::readPairs(QIODevice *device, double arcTolerance)
{
    if (device->peek(binarySentinelSize) == QByteArray(binarySentinel, binarySentinelSize))
        refuseLine(1, tr("this is a binary DXF file; save the drawing as a text DXF file"));

    // The default decoding, unless a byte-order mark says otherwise.
    QTextStream stream(device);
    QString codeLine;
    QString valueLine;
    int lineNumber = 0;
    const auto readLine = [&](QString &line) {
        if (!stream.readLineInto(&line, maxLineLength + 1))
            return false;
        ++lineNumber;
        if (line.size() > maxLineLength)
            refuseLine(lineNumber, tr("the line is longer than %L1 characters").arg(maxLineLength));
        return true;
    };
    while (!d->ended && readLine(codeLine)) {
        const QStringRef codeText = QStringRef(&codeLine).trimmed();
        // Editors leave a blank line at the end now and then.
        if (codeText.isEmpty() && stream.atEnd())
            break;
        bool isNumber = false;
        const int code = codeText.toInt(&isNumber, 10);
        if (!isNumber)
            refuseLine(lineNumber, tr("group code expected, found \"%1\"").arg(quoted(codeLine)));
        d->pairLine = lineNumber;
        if (!readLine(valueLine))
            refuseLine(d->pairLine,
                tr("the file ends after group code %1, before its value; it was cut short")
                    .arg(code));
        handlePair(
            code, needsSimplifying(valueLine) ? valueLine.simplified() : valueLine, arcTolerance);
    }
    if (lineNumber == 0)
        refuseLine(1, tr("the file is empty"));
    finishInput();
}

void DxfParser::handlePair(int code, const QString &value, double arcTolerance)
{
    // Nothing after the end marker belongs to the drawing.
    if (d->ended || code == 999)
        return;
    if (d->expectSectionName) {
        d->expectSectionName = false;
        if (code == 2) {
            d->section = sectionNamed(value);
            d->sectionName = value;
            return;
        }
    }
    if (code == 0 || code == 9) {
        completeObject();
        d->headerVariable = code == 9 ? value : QString();
        if (code == 0)
            startObject(value, arcTolerance);
        return;
    }
    if (d->section == Section::Header) {
        if (code == 70 && d->headerVariable == QLatin1String("$INSUNITS"))
            setUnits(value);
        return;
    }
    if (d->collecting)
        storePair(code, value);
}

void DxfParser::startObject(const QString &name, double arcTolerance)
{
    if (name == QLatin1String("SECTION")) {
        d->section = Section::Other;
        d->sectionName = name;
        d->sectionLine = d->pairLine;
        d->expectSectionName = true;
        return;
    }
    if (name == QLatin1String("ENDSEC")) {
        d->section = Section::None;
        return;
    }
    if (name == QLatin1String("EOF")) {
        d->ended = true;
        return;
    }
    // Block definitions are drawn only where an INSERT places them, and the
    // other sections hold no entities.
    if (d->section != Section::None && d->section != Section::Entities)
        return;
    // Parts of the entity before them, which stands for them.
    if (name == QLatin1String("VERTEX") || name == QLatin1String("SEQEND")
        || name == QLatin1String("ATTRIB"))
        return;

    d->currentName = name;
    d->input = EntityInput({}, d->pairLine);
    d->pendingX.reset();
    d->currentRefusal.clear();
    // The curves' chords are chosen in the drawing's unit.
    d->current = DxfElementFactory().create(name, nullptr, arcTolerance / d->unitScale);
    if (name == QLatin1String("INSERT"))
        d->currentRefusal = tr("block references are not supported; explode the blocks");
    else if (name == QLatin1String("POLYLINE"))
        d->currentRefusal = tr("old-style POLYLINE is not supported; save as LWPOLYLINE");
    d->collecting = d->current || !d->currentRefusal.isEmpty();
    if (!d->collecting)
        countFound(name);
}

void DxfParser::completeObject()
{
    if (!d->collecting)
        return;
    d->collecting = false;
    appendPendingPoint(nan);
    std::unique_ptr<DxfElement> element(std::exchange(d->current, nullptr));
    const EntityInput input = std::exchange(d->input, EntityInput());
    // A layout's title block and notes, not the sheet's contours.
    if (DxfElement::intValue(67, input.groups) == 1) {
        countFound(tr("%1 in paper space").arg(d->currentName));
        return;
    }
    if (!element) {
        countFound(d->currentName);
        if (d->firstRefusal.isEmpty())
            d->firstRefusal = tr("%1 at line %2: %3")
                                  .arg(d->currentName)
                                  .arg(input.line)
                                  .arg(d->currentRefusal);
        return;
    }
    d->entityRead = true;
    element->setChordBudget(m_maxChords - d->chords);
    element->read(input);
    d->chords += element->segments().size();
    // Lines make no chords of their own choosing, and a spline knows its
    // count only piece by piece.
    if (d->chords > m_maxChords)
        throw tr("%1 at line %2: with it the drawing takes more than %L3 chords")
            .arg(d->currentName)
            .arg(input.line)
            .arg(m_maxChords);
    if (d->unitScale != 1)
        element->scaleBy(d->unitScale);
    const ElementList listed = element->elements();
    element.release();
    d->elements += listed;
}

void DxfParser::storePair(int code, const QString &value)
{
    // Repeated codes go to the input's lists, so that no later code (XDATA,
    // a colour) can take a vertex's place.
    EntityInput &input = d->input;
    const int type = d->current ? d->current->type() : -1;
    if (type == DxfElement::Polyline || type == DxfElement::Spline) {
        if (code == 10) {
            appendPendingPoint(nan);
            d->pendingX = numberOrNan(value);
            return;
        }
        if (code == 20) {
            if (!d->pendingX)
                d->pendingX = nan;
            appendPendingPoint(numberOrNan(value));
            return;
        }
    }
    if (type == DxfElement::Polyline && code == 42 && !input.vertices.isEmpty()) {
        input.vertices.last().bulge = numberOrNan(value);
        return;
    }
    if (type == DxfElement::Spline && (code == 40 || code == 41)) {
        (code == 40 ? input.knots : input.weights).append(numberOrNan(value));
        return;
    }
    input.groups.insert(code, value);
}

void DxfParser::appendPendingPoint(double y)
{
    if (!d->pendingX)
        return;
    // A point that lacks a coordinate keeps its place with NaN there, which
    // the element refuses, rather than dropping out and letting the next
    // point take its place.
    const QPointF point(*std::exchange(d->pendingX, std::nullopt), y);
    if (d->current && d->current->type() == DxfElement::Polyline)
        d->input.vertices.append({ point, 0 });
    else
        d->input.controlPoints.append(point);
}

void DxfParser::setUnits(const QString &value)
{
    bool isNumber = false;
    const int units = value.toInt(&isNumber, 10);
    if (!isNumber)
        refuseLine(d->pairLine, tr("$INSUNITS holds \"%1\", not a unit").arg(quoted(value)));
    const double scale = millimetresPerUnit(units);
    if (scale == 0)
        refuseLine(d->pairLine,
            tr("the drawing unit $INSUNITS %1 is not supported; draw in millimetres, "
               "centimetres, metres or inches")
                .arg(units));
    if (d->entityRead && scale != d->unitScale)
        refuseLine(d->pairLine, tr("the drawing unit comes after the entities it applies to"));
    d->unitScale = scale;
}

void DxfParser::finishInput()
{
    if (!d->ended) {
        if (d->collecting)
            throw tr("%1 at line %2: the file ends inside it; it was cut short")
                .arg(d->currentName)
                .arg(d->input.line);
        if (d->section != Section::None)
            refuseLine(d->sectionLine,
                tr("the file ends inside the %1 section that starts here; it was cut short")
                    .arg(quoted(d->sectionName)));
    }
    completeObject();
    if (d->elements.isEmpty()) {
        QString reason
            = tr("the drawing holds no LINE, CIRCLE, ARC, ELLIPSE, LWPOLYLINE or SPLINE to cut; "
                 "found %1")
                  .arg(foundText());
        if (!d->firstRefusal.isEmpty())
            reason += QLatin1String("; ") + d->firstRefusal;
        throw reason;
    }
    if (!d->firstRefusal.isEmpty())
        throw d->firstRefusal;
}

void DxfParser::countFound(const QString &what)
{
    const auto index = d->foundIndex.constFind(what);
    if (index != d->foundIndex.constEnd()) {
        ++d->found[*index].second;
    } else if (d->found.size() < maxFoundKinds) {
        d->foundIndex.insert(what, d->found.size());
        d->found.append({ what, 1 });
    } else {
        ++d->otherFound;
    }
}

QString DxfParser::foundText() const
{
    if (d->found.isEmpty())
        return tr("no entity");
    QStringList kinds;
    for (const auto &[name, count] : qAsConst(d->found))
        kinds << QStringLiteral("%1 %2").arg(quoted(name)).arg(count);
    if (d->otherFound > 0)
        kinds << tr("%n more of other kinds", nullptr, d->otherFound);
    return kinds.join(QLatin1String(", "));
}

} // namespace dxf
