#include "radiuscorrection.h"

#include "controller/cncparserstate.h"
#include "controller/config/config.h"
#include "controller/controller.h"
#include "controller/executors/programexecutor.h"
#include "gcode/gcodemodel.h"
#include "gcode/programdata.h"
#include "gcode/programline.h"
#include "gcode/programs/programexecutioncontext.h"
#include "gcode/programs/programwithdata.h"
#include "settings/database/toolradiusprovider.h"
#include "tasks/visualizerprogramdata.h"
#include "util/gcodetext.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <optional>
#include <utility>

namespace {

// Modes as the geometry and the controller's parser state keep them.
enum Mode : quint8 { NotGiven = 0, G40 = 1, G41 = 2, G42 = 3 };

struct Point
{
    double x = 0;
    double y = 0;
};

Point operator+(Point a, Point b) { return { a.x + b.x, a.y + b.y }; }
Point operator-(Point a, Point b) { return { a.x - b.x, a.y - b.y }; }
Point operator*(Point a, double k) { return { a.x * k, a.y * k }; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double length(Point a) { return std::sqrt(dot(a, a)); }
// The vector with length 1, or the zero vector when it has no length.
Point unit(Point a)
{
    const double l = length(a);
    return l > 0 ? a * (1 / l) : Point {};
}
// Coordinates are kept as the geometry's floats; the steps that need more
// precision widen them and narrow the result.
Point narrowed(Point a) { return { double(float(a.x)), double(float(a.y)) }; }
Point xy(const Vector3D &v) { return { v[0], v[1] }; }

// A correction step that cannot go on; the line then must not go out.
struct CorrectionFailure
{
    QString message;
};

QString tr(const char *text) { return QCoreApplication::translate("RadiusCorrection", text); }
// Format 'f' keeps an exponent out of the words, and four decimals go out: 7 becomes 7.0000.
QString fixed(double value) { return QString::number(value, 'f', 4); }

const QRegularExpression &xyWords()
{
    static const QRegularExpression pattern(QStringLiteral("([XY])(?:\\s*)([-+]?\\d*\\.?\\d*)"));
    return pattern;
}
const QRegularExpression &rWords()
{
    static const QRegularExpression pattern(QStringLiteral("([R])(?:\\s*)([-+]?\\d*\\.?\\d*)"));
    return pattern;
}
const QRegularExpression &ijWords()
{
    static const QRegularExpression pattern(QStringLiteral("([IJ])(?:\\s*)([-+]?\\d*\\.?\\d*)"));
    return pattern;
}
const QRegularExpression &iWord()
{
    static const QRegularExpression pattern(QStringLiteral("([I])(?:\\s*)([-+]?\\d*\\.?\\d*)"));
    return pattern;
}
const QRegularExpression &jWord()
{
    static const QRegularExpression pattern(QStringLiteral("([J])(?:\\s*)([-+]?\\d*\\.?\\d*)"));
    return pattern;
}

// The number after the first word of the pattern; 0 when there is none.
float wordValue(const QRegularExpression &pattern, const QString &text)
{
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.capturedRef(2).toFloat() : 0.0f;
}

// The first word of the set becomes the new words, the others go; a text
// without any word of the set stays as it is.
void replaceWords(QString &text, const QRegularExpression &pattern, const QString &letters,
    std::initializer_list<double> values)
{
    // With values 7 and 3, "G1 X10 F100" becomes "G1 X7.0000Y3.0000 F100": both axes are written
    // even when the line named one, because the offset can move the other as well.
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    if (!it.hasNext())
        return;
    QString result;
    result.reserve(text.size() + 16 * int(values.size()));
    int from = 0;
    bool replaced = false;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(text).mid(from, match.capturedStart() - from);
        if (!std::exchange(replaced, true)) {
            int n = 0;
            for (const double value : values) {
                if (!std::isnan(value))
                    result += letters.at(n) + fixed(value);
                ++n;
            }
        }
        from = match.capturedEnd();
    }
    result += QStringView(text).mid(from);
    text = result;
}

// A straight move as its neighbours see it. Start and end are already shifted by the offset,
// except on a rapid, which keeps its programmed ends.
struct LineElement
{
    bool valid = false;
    float toolRadius = 0;
    Point direction;
    Point offset;
    Point start;
    Point end;
    bool rapid = false;
};

// An arc with its programmed start, end and centre; compensation changes only the radius, as
// radius + offset. With a tool radius of 3 and G41, a clockwise radius of 10 becomes 13 and a
// counter-clockwise one becomes 7.
struct ArcElement
{
    bool valid = false;
    float toolRadius = 0;
    Point start;
    Point end;
    Point centre;
    float i = 0;
    float j = 0;
    bool clockwise = false;
    bool centreAbsolute = false;
    float radius = 0;
    bool hasR = false;
    // The radius itself is kept positive, so the sign of the R word is stored here and put back
    // when the word is rewritten.
    float rSign = 0;
    float offset = 0;

    void computeCentre(const QString &text);
};

// Derives centre and radius from the words; start, end and the flags must be set before. For a
// counter-clockwise R10 from (10, 0) to (0, 10) the chord is 14.142, its midpoint (5, 5) and h
// 7.071, which puts the centre at (0, 0), so i is -10 and j is 0.
void ArcElement::computeCentre(const QString &text)
{
    if (hasR) {
        const QRegularExpressionMatch match = rWords().match(text);
        const float value = match.hasMatch() ? match.capturedRef(2).toFloat() : 0.0f;
        rSign = value > 0 ? 1.0f : -1.0f;
        const double rho = std::fabs(value);
        const Point chord = end - start;
        const double k = length(chord);
        if (k < 1e-9) {
            i = j = 0;
        } else {
            // A chord longer than the diameter cannot be spanned by the radius; half the chord is
            // taken instead, which makes h 0 and puts the centre at the midpoint.
            const double m = k > 2 * rho ? k / 2 : rho;
            const double h = std::sqrt(std::max(m * m - k * k / 4, 0.0));
            // A negative R asks for the longer way round.
            const double side = (value < 0) == clockwise ? 1.0 : -1.0;
            i = float((start.x + end.x) / 2 - start.x - (chord.y / k) * h * side);
            j = float((start.y + end.y) / 2 - start.y + (chord.x / k) * h * side);
        }
        radius = float(rho);
    } else {
        i = wordValue(iWord(), text);
        j = wordValue(jWord(), text);
        if (centreAbsolute) {
            i = float(i - start.x);
            j = float(j - start.y);
        }
        radius = float(std::sqrt(double(i) * i + double(j) * j));
    }
    centre = narrowed({ start.x + i, start.y + j });
}

struct CorrectionElement
{
    enum Kind { None, Line, Rapid, Arc };

    // The line the search was asked from, while index is the line that supplied the element; they
    // differ when lines without XY motion lie between.
    int anchor = 0;
    int index = 0;
    LineElement line;
    ArcElement arc;

    Kind kind() const
    {
        if (arc.valid)
            return Arc;
        if (line.valid)
            return line.rapid ? Rapid : Line;
        return None;
    }
};

// The start and end of an offset arc: moved along the radius by the offset.
Point arcPoint(const ArcElement &arc, Point point)
{
    const Point radial = point - arc.centre;
    return length(radial) > 0 ? narrowed(point + unit(radial) * arc.offset) : point;
}

// Crossing of the two lines, extended beyond their ends as needed. The shifted lines (0, 3)-(10,
// 3) and (7, 0)-(7, 10) give den 100, p -30 and q 70, hence (7, 3).
Point intersectLines(const LineElement &a, const LineElement &b)
{
    const double x1 = a.start.x, y1 = a.start.y, x2 = a.end.x, y2 = a.end.y;
    const double x3 = b.start.x, y3 = b.start.y, x4 = b.end.x, y4 = b.end.y;
    const double den = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    // Parallel: the first line simply ends where it ends.
    if (std::fabs(den) < 1e-10)
        return a.end;
    const double p = x1 * y2 - y1 * x2;
    const double q = x3 * y4 - y3 * x4;
    return narrowed(
        { (p * (x3 - x4) - q * (x1 - x2)) / den, (p * (y3 - y4) - q * (y1 - y2)) / den });
}

// Crossing of a line, taken as endless, with the offset circle of an arc. Of two crossings the one
// nearer to orig wins, the programmed end that joinPoint() passes; on a tie it is q1, the earlier
// along the line.
Point intersectLineArc(const LineElement &line, const ArcElement &arc, Point orig)
{
    Point u = line.end - line.start;
    if (length(u) < 1e-9)
        return line.start;
    const double r = double(arc.radius) + arc.offset;
    if (r < 0)
        throw CorrectionFailure { tr("Invalid arc radius %1").arg(fixed(r)) };
    u = unit(u);
    // The centre is projected onto the line, and the crossings lie h to either side of that foot.
    // For the line y = 3 and radius 5 round (0, 0), the foot is (0, 3) and h is 4.
    const double t = -dot(line.start - arc.centre, u);
    const Point foot = line.start + u * t;
    const Point toFoot = foot - arc.centre;
    const double d2 = dot(toFoot, toFoot);
    double h = 0;
    if (d2 > r * r) {
        // Slightly outside counts as touching.
        if (std::sqrt(d2) - r >= 0.01)
            throw CorrectionFailure { tr("Line/arc doesn't intersect") };
    } else {
        h = std::sqrt(std::max(r * r - d2, 0.0));
    }
    const Point q1 = narrowed(foot - u * h);
    const Point q2 = narrowed(foot + u * h);
    const Point d1 = q1 - orig;
    const Point dq2 = q2 - orig;
    return dot(dq2, dq2) < dot(d1, d1) ? q2 : q1;
}

// Crossing of two offset circles, the one nearer to the first arc's programmed end. Radii of 5
// with centres 8 apart give along 4 and h 3, so the crossings lie 3 to either side of the
// midpoint.
Point intersectOffsetArcs(const ArcElement &a, const ArcElement &b)
{
    const double r1 = double(a.radius) + a.offset;
    const double r2 = double(b.radius) + b.offset;
    if (r1 <= 0 || r2 <= 0)
        throw CorrectionFailure { tr("Invalid arc radius %1/%2").arg(fixed(r1), fixed(r2)) };
    const Point v = b.centre - a.centre;
    const double d = length(v);
    if (d < 0.01 || d < std::fabs(r1 - r2) - 1e-8) {
        // No crossing: stay on the first circle, towards the first arc's end.
        const Point toEnd = a.end - a.centre;
        if (length(toEnd) < 1e-9)
            return narrowed(a.centre + Point { r1, 0 });
        return narrowed(a.centre + unit(toEnd) * r1);
    }
    if (d > r1 + r2 + 0.01)
        throw CorrectionFailure { tr("Arcs too far") };
    const double dc = std::max(std::min(d, r1 + r2), std::fabs(r1 - r2));
    const double along = (r1 * r1 - r2 * r2 + dc * dc) / (2 * dc);
    const double h = std::sqrt(std::max(r1 * r1 - along * along, 0.0));
    const Point base = a.centre + v * (along / dc);
    const Point w = Point { -v.y, v.x } * (h / dc);
    const Point q1 = narrowed(base - w);
    const Point q2 = narrowed(base + w);
    if (std::isnan(q2.x) || std::isnan(q1.x))
        throw CorrectionFailure { tr("Invalid arcs intersection") };
    const Point d1 = q1 - a.end;
    const Point dq2 = q2 - a.end;
    return dot(d1, d1) <= dot(dq2, dq2) ? q1 : q2;
}

} // namespace

class RadiusCorrectionPrivate
{
public:
    explicit RadiusCorrectionPrivate(ProgramWithData *program);

    void activate(ExecutionContext *context);
    std::optional<QString> correct(const QString &line, int index, error::Error *failure);

    QPointer<ProgramWithData> program;
    QPointer<ProgramData> data;
    QPointer<VisualizerProgramData> visual;
    // Dies when a rebuilt model replaces it; lines then pass as they are.
    QPointer<GCodeModel> model;
    // Points into the model's geometry, so it may be used only while model is still set;
    // correctNormalised() checks that before any search.
    const GeometryLines *lines = nullptr;
    int lineCount = 0;
    IToolRadiusProvider *provider = nullptr;
    QStringList wordLetters;
    // Context object of the started connection: it goes with this object, and the lambda holding
    // this is then no longer called.
    QObject receiver;
    bool enabled = false;
    // Tool and mode the controller had when the run started, for lines whose geometry states none
    // of its own.
    int defaultTool = 0;
    quint8 defaultMode = G40;
    QSet<unsigned> reportedTools;

private:
    // The last span searched in each direction: every line strictly between
    // its two ends builds no element, and hit is the line that does (-1 for
    // none). Lines at one X Y make no element, and a run of them is searched
    // once rather than once per line.
    struct SearchSpan
    {
        int from = 0;
        int hit = 0;
        bool known = false;
    };
    SearchSpan forwardSpan;
    SearchSpan backwardSpan;

    QString correctNormalised(QString text, int index);
    bool hasCorrectableWord(const QString &text) const;
    int compensationMode(const LineSegment &segment) const;
    bool isCompensated(const LineSegment &segment) const
    {
        const int mode = compensationMode(segment);
        return mode == G41 || mode == G42;
    }
    float toolRadius(const LineSegment &segment);
    CorrectionElement findElement(int from, bool forward);
    bool buildElement(CorrectionElement &element, int line);
    std::optional<Point> joinPoint(const CorrectionElement &first, const CorrectionElement &second);
    Point lineEnd(int line) const;
};

RadiusCorrectionPrivate::RadiusCorrectionPrivate(ProgramWithData *program)
    : program(program)
    , wordLetters { QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("I"),
        QStringLiteral("J"), QStringLiteral("R") }
{
    if (!program)
        return;
    data = qobject_cast<ProgramData *>(program->data());
    if (data) {
        visual = data->findChild<VisualizerProgramData *>();
        lineCount = data->lineCount();
    }
    if (visual) {
        model = visual->model();
        lines = &model->geometry()->lines();
    }
    // An executor that already has its context is activated at once, since waiting for started
    // could miss the signal; otherwise activation waits for it. The strong reference lasts only
    // for this check.
    if (const QSharedPointer<ProgramExecutor> executor = program->mainExecutor().toStrongRef()) {
        if (executor->context())
            activate(executor->context());
        else
            QObject::connect(executor->signals(), &ExecutableSignals::started, &receiver,
                [this](ExecutionContext *context) { activate(context); });
    } else if (program->context()) {
        activate(program->context());
    }
}

void RadiusCorrectionPrivate::activate(ExecutionContext *context)
{
    enabled = false;
    provider = ProgramExecutionContext::entry<IToolRadiusProvider>(context);
    const auto *controllerContext = qobject_cast<ControllerExecutionContext *>(context);
    controller::Controller *cnc = controllerContext ? controllerContext->controller() : nullptr;
    if (!cnc)
        return;
    // Without radii every compensated line would silently go out
    // uncompensated; say so once instead.
    if (!provider) {
        qWarning() << "[rad_cor]"
                   << "No tool radius provider for the run: radius correction is off";
        return;
    }
    controller::config::Config *config = cnc->config.object();
    try {
        enabled = config && config->toolMode() == controller::Tool::Milling;
    } catch (const std::exception &e) {
        qWarning() << "[rad_cor]"
                   << "No tool mode in the controller configuration: radius correction is off"
                   << e.what();
        enabled = false;
    }
    if (const controller::CncParserState *state = cnc->parserState.object()) {
        defaultMode = quint8(state->radiusCorrection());
        defaultTool = state->tool();
    }
}

std::optional<QString> RadiusCorrectionPrivate::correct(
    const QString &line, int index, error::Error *failure)
{
    if (!enabled)
        return line;
    QString text = line;
    stripGcodeComments(text);
    text = text.toUpper();
    if (text.isEmpty())
        return text;
    if (index == -1)
        index = program ? program->nextCommandIndex() - 1 : -1;
    try {
        return correctNormalised(text, index);
    } catch (const CorrectionFailure &interference) {
        qDebug() << "[rad_cor]" << tr("Interference:") << interference.message;
        if (failure) {
            *failure = error::Error(error::RadiusCorrectionCategory::CorrectionFailed,
                error::RadiusCorrectionCategory::instance());
            failure->setExtra(QStringLiteral("line"), index + 1);
            failure->setExtra(QStringLiteral("text"), interference.message);
        }
        return std::nullopt;
    }
}

QString RadiusCorrectionPrivate::correctNormalised(QString text, int index)
{
    if (!hasCorrectableWord(text))
        return text;
    if (!model || !lines)
        return text;
    const GCodeModel::Range range = model->lineGeometryRange(index);
    if (!range.found)
        return text;
    const LineSegment segment = lines->piece(range.last);
    if (!isCompensated(segment))
        return text;
    // Only the XY plane is compensated; an arc in another plane keeps its
    // words rather than taking points of its XY neighbours.
    if (segment.state().isArc() && segment.state().plane() >= 2)
        return text;

    // The backward search starts at the line itself, so for a line with XY motion before is this
    // very move, and after is the next one.
    const CorrectionElement before = findElement(index, false);
    const CorrectionElement after = findElement(index, true);
    if (const std::optional<Point> end = joinPoint(before, after))
        replaceWords(text, xyWords(), QStringLiteral("XY"), { end->x, end->y });

    if (!segment.state().isArc())
        return text;
    const ArcElement &arc = before.arc;
    if (arc.hasR) {
        const double r = double(arc.radius) + arc.offset;
        // The comparison is written this way round so that a NaN radius fails too; zero is refused
        // as well, since no arc is left.
        if (!(r > 0))
            throw CorrectionFailure { tr("R becomes negative %1").arg(fixed(r)) };
        replaceWords(text, rWords(), QStringLiteral("R"), { double(float(r)) * arc.rSign });
        return text;
    }
    if (!arc.valid)
        return text;
    const CorrectionElement previous = findElement(before.index - 1, false);
    const std::optional<Point> joined = joinPoint(previous, before);
    const Point start = joined ? *joined : arcPoint(arc, arc.start);
    const Point centre = arc.centreAbsolute ? arc.centre : narrowed(arc.centre - start);
    replaceWords(text, ijWords(), QStringLiteral("IJ"), { centre.x, centre.y });
    return text;
}

bool RadiusCorrectionPrivate::hasCorrectableWord(const QString &text) const
{
    for (const QString &letter : wordLetters) {
        if (text.contains(letter))
            return true;
    }
    return false;
}

int RadiusCorrectionPrivate::compensationMode(const LineSegment &segment) const
{
    const int own = segment.state().compensation();
    return own != NotGiven ? own : defaultMode;
}

// A tool the provider does not know counts as radius 0: its moves get a zero offset instead of
// failing.
float RadiusCorrectionPrivate::toolRadius(const LineSegment &segment)
{
    const GeometryLineState &state = segment.state();
    const unsigned number
        = state.hasOffsetNumber() ? unsigned(state.offsetNumber()) : unsigned(defaultTool);
    const std::optional<float> radius = provider ? provider->toolRadius(number) : std::nullopt;
    if (radius)
        return *radius;
    if (!reportedTools.contains(number)) {
        reportedTools.insert(number);
        qWarning() << "[rad_cor]"
                   << "Can't find tool with index" << number;
    }
    return 0;
}

CorrectionElement RadiusCorrectionPrivate::findElement(int from, bool forward)
{
    CorrectionElement element;
    element.anchor = from;
    SearchSpan &span = forward ? forwardSpan : backwardSpan;
    // The forward span leaves out its from and the backward one includes it, matching where each
    // search starts. A hit of -1 makes a span reach to the end or the beginning of the program.
    const auto known = [&span, forward](int k) {
        if (!span.known)
            return false;
        if (forward)
            return k > span.from && (span.hit < 0 || k <= span.hit);
        return k <= span.from && k >= span.hit;
    };
    const int step = forward ? 1 : -1;
    const int first = forward ? from + 1 : from;
    int hit = -1;
    for (int k = first; forward ? k < lineCount : k >= 0; k += step) {
        if (known(k)) {
            hit = span.hit;
            if (hit >= 0)
                buildElement(element, hit);
            break;
        }
        if (buildElement(element, k)) {
            hit = k;
            break;
        }
    }
    span = SearchSpan { forward ? first - 1 : first, hit, true };
    // A search that meets no element leaves the index at its last line.
    if (hit < 0)
        element.index = forward && first < lineCount ? lineCount - 1 : 0;
    return element;
}

// Fills element from one program line; returns false for a line without geometry or XY motion, or
// with an arc in plane 2 or 3. A false return has set index only, so the same element can be tried
// on the next line.
bool RadiusCorrectionPrivate::buildElement(CorrectionElement &element, int line)
{
    element.index = line;
    const GCodeModel::Range range = model->lineGeometryRange(line);
    if (!range.found)
        return false;
    const LineSegment segment = lines->piece(range.last);
    const GeometryLineState &state = segment.state();
    const int mode = compensationMode(segment);
    if (state.isArc()) {
        if (state.plane() == 2 || state.plane() == 3)
            return false;
        // The words are read as they are sent: without comments, in upper
        // case, so "r5" counts and an R inside a comment does not.
        const ProgramLine *stored = data ? data->lineAt(line) : nullptr;
        QString text = stored ? stored->toString() : QString();
        stripGcodeComments(text);
        text = text.toUpper();
        ArcElement &arc = element.arc;
        arc.clockwise = state.isArcCw();
        arc.centreAbsolute = state.isArcCenterAbsolute();
        arc.hasR = text.contains(QLatin1Char('R'));
        // An arc can be split into several pieces, so its start is that of the first piece and its
        // end that of the last.
        arc.start = xy(lines->start(range.first));
        arc.end = xy(segment.end());
        arc.computeCentre(text);
        const float t = toolRadius(segment);
        arc.valid = true;
        arc.toolRadius = t;
        // Left of the path is outside a clockwise arc and inside a counter-clockwise one, so the
        // same side changes the radius in opposite ways. Under G40 the offset stays 0.
        if (mode == G41)
            arc.offset = arc.clockwise ? t : -t;
        else if (mode == G42)
            arc.offset = arc.clockwise ? -t : t;
        return true;
    }
    const Point direction = narrowed(xy(segment.end()) - xy(segment.start()));
    // A move in Z alone has no direction in XY and is passed over by the search, so the moves on
    // either side of it are joined directly.
    if (!(length(direction) > 0))
        return false;
    LineElement &part = element.line;
    const float t = toolRadius(segment);
    part.valid = true;
    part.toolRadius = t;
    part.direction = direction;
    // The direction turned by 90 degrees, to the left for G41 and to the right for G42: with G41,
    // tool radius 3 and direction (10, 0) the offset is (0, 3). Without compensation normal stays
    // zero.
    Point normal;
    if (mode == G41)
        normal = { -direction.y, direction.x };
    else if (mode == G42)
        normal = { direction.y, -direction.x };
    part.offset = narrowed(unit(normal) * t);
    // The first piece of a program runs from wherever the machine stood.
    part.rapid = range.last == 0 || state.isRapid();
    part.start = xy(segment.start());
    part.end = xy(segment.end());
    if (!part.rapid) {
        part.start = narrowed(part.start + part.offset);
        part.end = narrowed(part.end + part.offset);
    }
    return true;
}

Point RadiusCorrectionPrivate::lineEnd(int line) const
{
    // A line without motion leaves the tool where the last motion before it
    // ended; before any motion, the first piece's end stands in.
    const int last = std::max(model->lastGeometryIndexOfLine(line), 0);
    return last < lines->count() ? xy(lines->end(last)) : Point {};
}

// Where the corrected path passes from first to second; no value when there is no contour on
// either side. The programmed end comes from first's anchor, because lines without motion may
// follow the line that supplied first.
std::optional<Point> RadiusCorrectionPrivate::joinPoint(
    const CorrectionElement &first, const CorrectionElement &second)
{
    using Kind = CorrectionElement::Kind;
    const Kind a = first.kind();
    const Kind b = second.kind();
    switch (a) {
    case Kind::None:
    case Kind::Rapid:
        // The contour starts here: the rapid ends beside the first line's start, so (0, 0) becomes
        // (0, 3) for an offset of (0, 3).
        if (b == Kind::Line)
            return narrowed(lineEnd(first.anchor) + second.line.offset);
        if (b == Kind::Arc)
            return arcPoint(second.arc, second.arc.start);
        return std::nullopt;
    case Kind::Line:
        if (b == Kind::Line)
            return intersectLines(first.line, second.line);
        if (b == Kind::Arc)
            return intersectLineArc(first.line, second.arc, lineEnd(first.anchor));
        // The contour ends here, so the tool stops square to the programmed end.
        return narrowed(lineEnd(first.anchor) + first.line.offset);
    case Kind::Arc:
        // The line goes first in the arguments whichever move came first; the end passed as orig
        // is still the first move's.
        if (b == Kind::Line)
            return intersectLineArc(second.line, first.arc, lineEnd(first.anchor));
        if (b == Kind::Arc)
            return intersectOffsetArcs(first.arc, second.arc);
        return arcPoint(first.arc, first.arc.end);
    }
    return std::nullopt;
}

RadiusCorrection::RadiusCorrection(ProgramWithData *program)
    : d(std::make_unique<RadiusCorrectionPrivate>(program))
{ }

RadiusCorrection::~RadiusCorrection() = default;

std::optional<QString> RadiusCorrection::correct(
    const QString &line, int index, error::Error *failure)
{
    return d->correct(line, index, failure);
}

namespace error {

// One category object is created on first use and serves every error of this kind.
const RadiusCorrectionCategory *RadiusCorrectionCategory::instance()
{
    static const RadiusCorrectionCategory category;
    return &category;
}

QString RadiusCorrectionCategory::message(const Error &error) const
{
    if (error.code() != CorrectionFailed)
        return tr("Error");
    return tr("Radius correction failed at line %1: %2")
        .arg(error.extra(QStringLiteral("line")).toInt())
        .arg(error.extra(QStringLiteral("text")).toString());
}

} // namespace error
