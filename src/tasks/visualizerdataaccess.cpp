/*
 * Answers geometric questions about a program's tool path and writes the G-code that brings a
 * machine to a chosen start line. Each lookup goes afresh from the program through its data to the
 * VisualizerProgramData below it, so nothing about the path is cached here. Questions about a text
 * line first turn the line into the index of a geometry piece, and an index of -1 ends them with
 * an empty answer. startFromLineCommands joins the parts in order: retract, coolant, the approach
 * from moveToLineCommands, then the modal state. The geometry is in millimetres, and only the feed
 * of that last modal line is converted for inch programs.
 */
#include "visualizerdataaccess.h"

#include "gcode/aprogramdata.h"
#include "gcode/gcodemodel.h"
#include "gcode/programdata.h"
#include "gcode/programs/programwithdata.h"
#include "machine/significantdigits.h"
#include "visualizerprogramdata.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <optional>

// The guarded pointer turns null when the program is deleted, which the methods then treat like
// having no program. The task is only kept for task() and is never dereferenced here.
class VisualizerDataAccess::Impl
{
public:
    QPointer<ProgramWithData> program;
    ProgramTask *task = nullptr;
};

VisualizerDataAccess::VisualizerDataAccess(ProgramWithData *program, ProgramTask *task)
    : d(std::make_unique<Impl>())
{
    d->program = program;
    d->task = task;
}

// The cast gives null for a null executable or one of another type, and the object then answers as
// one without a program.
VisualizerDataAccess::VisualizerDataAccess(Executable *executable, ProgramTask *task)
    : VisualizerDataAccess(dynamic_cast<ProgramWithData *>(executable), task)
{ }

VisualizerDataAccess::~VisualizerDataAccess() = default;

ProgramWithData *VisualizerDataAccess::program() const { return d->program.data(); }

ProgramTask *VisualizerDataAccess::task() const { return d->task; }

// The visualiser data is found as a QObject child of the program data, so it counts only while it
// is attached there.
VisualizerProgramData *VisualizerDataAccess::visualizerData() const
{
    AProgramData *data = d->program ? d->program->data() : nullptr;
    return data ? data->findChild<VisualizerProgramData *>() : nullptr;
}

GCodeGeometry *VisualizerDataAccess::geometry() const
{
    const VisualizerProgramData *data = visualizerData();
    return data ? data->geometry() : nullptr;
}

Bounds VisualizerDataAccess::bounds() const
{
    const GCodeGeometry *lines = geometry();
    return lines ? lines->info().bounds()
                 : Bounds::fromPoints(Vector3D(0, 0, 0), Vector3D(0, 0, 0));
}

// Three cases: no geometry gives the zero box of bounds(), a path with pieces gives its real box,
// and a built path without pieces gives an empty box. Only the last one means that nothing is
// drawn.
Bounds VisualizerDataAccess::drawnBounds() const
{
    const GCodeGeometry *lines = geometry();
    if (!lines || lines->lines().count() > 0)
        return bounds();
    Bounds none;
    none.makeEmpty();
    return none;
}

bool VisualizerDataAccess::isLathe() const
{
    return qobject_cast<const LatheGeometry *>(geometry()) != nullptr;
}

// Axis indices follow X, Y, Z, A, so 3 is A. Rotary geometry alone is not enough: the program must
// also use the axis.
bool VisualizerDataAccess::usesRotaryAxis() const
{
    const auto *rotary = qobject_cast<const RotaryGeometry *>(geometry());
    return rotary && rotary->info().isAxisUsed(3);
}

// The path's box is shifted into machine coordinates before it is compared. A path from X 0 to 50
// with a work offset of X 280 lies at 280 to 330 and so leaves a travel of 300.
bool VisualizerDataAccess::exceedsMachineBounds(
    const Vector3D &workOffset, const Vector3D &machineBounds) const
{
    const GCodeGeometry *lines = geometry();
    if (!lines)
        return false;
    const Bounds &path = lines->info().bounds();
    const Bounds placed = path.translated(workOffset);
    const Bounds travel = Bounds::fromPoints(Vector3D(0, 0, 0), machineBounds);
    return !travel.contains(placed, true);
}

namespace {

// Coordinates leave with four decimals, so they never take the exponent form.
QString coordinate(double value) { return QString::number(value, 'f', 4); }

bool isFinite(float value) { return std::isfinite(value); }

// The first geometry piece of the first line at or after the line that
// made any; -1 when there is none.
int referencePiece(const VisualizerProgramData *data, int lineCount, int line)
{
    const GCodeModel *model = data ? data->model() : nullptr;
    const GCodeGeometry *geometry = data ? data->geometry() : nullptr;
    if (!model || !geometry)
        return -1;
    for (int i = std::max(line, 0); i < lineCount; ++i) {
        const GCodeModel::Range range = model->lineGeometryRange(i);
        if (range.found && range.first >= 0 && range.first < geometry->lines().count())
            return range.first;
    }
    return -1;
}

// Works like referencePiece but returns the text line instead of the piece. It reads data without
// a null check, so callers first need a referencePiece result of 0 or more.
int firstLineWithGeometry(const VisualizerProgramData *data, int lineCount, int line)
{
    const GCodeModel *model = data->model();
    for (int i = std::max(line, 0); i < lineCount; ++i) {
        if (model->lineGeometryRange(i).found)
            return i;
    }
    return -1;
}

// The line itself is excluded. A line of 0 or less, including the -1 of a failed search, gives -1.
int lastLineWithGeometryBefore(const VisualizerProgramData *data, int line)
{
    const GCodeModel *model = data->model();
    for (int i = line - 1; i >= 0; --i) {
        if (model->lineGeometryRange(i).found)
            return i;
    }
    return -1;
}

// The feed of the last cutting move of Z that the program made before the
// line (millimetres per minute, as the geometry holds it); none when it made
// no such move. A plunge at the feed of the XY cut at the start line could be
// many times what the program plunges at.
std::optional<double> lastZFeedBefore(const VisualizerProgramData *data, int lineCount, int line)
{
    const GCodeModel *model = data ? data->model() : nullptr;
    const GCodeGeometry *geometry = data ? data->geometry() : nullptr;
    if (!model || !geometry)
        return std::nullopt;
    // The search ends before the first piece made at or after the line. When no such piece exists,
    // the whole path counts as being before it.
    int end = geometry->lines().count();
    for (int i = std::max(line, 0); i < lineCount; ++i) {
        const GCodeModel::Range range = model->lineGeometryRange(i);
        if (range.found && range.first >= 0) {
            end = std::min(range.first, end);
            break;
        }
    }
    const GeometryLines &lines = geometry->lines();
    // Walking backwards finds the latest plunge first. With a Z cut at 100, then XY cuts at 800,
    // the XY pieces are skipped because their Z does not change, and 100 is returned. A Z move
    // with an unusable feed does not end the search.
    for (int i = end - 1; i >= 0; --i) {
        const GeometryLineState &state = lines.state(i);
        const float from = lines.start(i)[2];
        const float to = lines.end(i)[2];
        if (state.isRapid() || !std::isfinite(from) || !std::isfinite(to) || from == to)
            continue;
        const double feed = state.feed();
        if (std::isfinite(feed) && feed > 0)
            return feed;
    }
    return std::nullopt;
}

// The feed is held in millimetres per minute. With inches set, a line in inch mode gets it divided
// by 25.4, so 254 becomes 10. A feed that is zero, negative or not a number gives way to the
// setup's fallback.
double feedValue(const GeometryLineState &state, bool inches, const StartLineSetup &setup)
{
    double feed = state.feed();
    if (inches && !state.isMetric())
        feed /= 25.4;
    if (!std::isfinite(feed) || feed <= 0)
        return setup.fallbackFeed;
    return feed;
}

// The point turned by angle degrees about the unit axis, right-handed, in
// single precision as the geometry holds it.
Vector3D unwound(const Vector3D &point, float angle, const QVector3D &axis)
{
    // The factor is pi / 180. The terms below are the rotation matrix for an axis of length 1:
    // about X by 90 degrees, the point (0, 1, 0) becomes (0, 0, 1).
    const float radians = angle * 0.017453292f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float t = 1 - c;
    const float ux = axis.x(), uy = axis.y(), uz = axis.z();
    const float x = point[0], y = point[1], z = point[2];
    return Vector3D(x * (c + ux * ux * t) + y * (ux * uy * t - uz * s) + z * (ux * uz * t + uy * s),
        x * (uy * ux * t + uz * s) + y * (c + uy * uy * t) + z * (uy * uz * t - ux * s),
        x * (uz * ux * t - uy * s) + y * (uz * uy * t + ux * s) + z * (c + uz * uz * t));
}

// A count of 0 for a missing program or other kinds of data makes the line searches find nothing,
// so callers need no check of their own.
int programLineCount(const ProgramWithData *program)
{
    const auto *data = program ? qobject_cast<const ProgramData *>(program->data()) : nullptr;
    return data ? data->lineCount() : 0;
}

} // namespace

// Builds up to three commands in a fixed order: the rapid to where the line's first piece starts,
// the spindle state, and the feed move to depth. The spindle is thus commanded before the tool
// goes down. A start at X10 Y5 Z-1 gives "G21 G90 G0 X10.0000 Y5.0000" first and the Z only in the
// last command.
QStringList VisualizerDataAccess::moveToLineCommands(int line, const StartLineSetup &setup) const
{
    const VisualizerProgramData *data = visualizerData();
    const int lineCount = programLineCount(program());
    const int piece = referencePiece(data, lineCount, line);
    if (piece < 0)
        return {};
    const GCodeGeometry *lines = data->geometry();
    const GeometryLineState &state = lines->lines().state(piece);
    Vector3D start = lines->lines().start(piece);
    const float a = lines->lines().startRotary(piece)[0];
    // The move names A as a word of its own, so the point is turned by that angle before its X, Y
    // and Z are written.
    if (usesRotaryAxis() && isFinite(a))
        start = unwound(start, a, setup.rotaryAxisDirection);
    const float x = start[0], y = start[1], z = start[2];

    QStringList commands;
    QString move = QStringLiteral("G21 G90 G0");
    bool hasMove = false;
    // On a lathe the rapid runs along Z, and X follows at feed as the last command. In the other
    // modes X, Y and A go first and Z is held back for the plunge.
    if (setup.toolMode == controller::Tool::Lathe) {
        if (isFinite(z))
            move += QStringLiteral(" Z%1").arg(coordinate(z));
        hasMove = isFinite(y) || isFinite(x) || isFinite(a);
    } else {
        if (isFinite(x))
            move += QStringLiteral(" X%1").arg(coordinate(x));
        if (isFinite(y))
            move += QStringLiteral(" Y%1").arg(coordinate(y));
        if (isFinite(a))
            move += QStringLiteral(" A%1").arg(coordinate(a));
        hasMove = isFinite(x) || isFinite(y) || isFinite(a);
        // The approach ends where the start line begins: at the corrected end
        // of the move before it. Correcting for the start line itself would
        // put the tool at that line's end and skip its cut.
        if (hasMove && setup.correct) {
            const int before
                = lastLineWithGeometryBefore(data, firstLineWithGeometry(data, lineCount, line));
            if (before >= 0)
                move = setup.correct(move, before);
        }
    }
    if (hasMove)
        commands << move;

    QStringList spindle;
    // Any other value writes no M word, so the command may hold a speed alone or be left out.
    switch (state.spindleDirection()) {
    case 1:
        spindle << QStringLiteral("M5");
        break;
    case 2:
        spindle << QStringLiteral("M3");
        break;
    case 3:
        spindle << QStringLiteral("M4");
        break;
    default:
        break;
    }
    if (state.hasSpindleSpeed())
        spindle << QStringLiteral("S%1").arg(formatSignificant(state.spindleSpeed()));
    if (!spindle.isEmpty())
        commands << spindle.join(QLatin1Char(' '));

    // The plunge follows the first move's G21 and its coordinate is in
    // millimetres, so its feed is too, whatever unit the program uses. A Z
    // plunge goes at the program's own last Z feed where it has one.
    const QString feed = formatSignificant(feedValue(state, false, setup));
    // Without an earlier Z cut the plunge falls back to the start line's own feed.
    const std::optional<double> zFeed = lastZFeedBefore(data, lineCount, line);
    const QString plungeFeed = zFeed ? formatSignificant(*zFeed) : feed;
    // A coordinate the program has not reached yet is no number to send.
    const auto plunge = [&](const char *axis, double value) {
        if (!std::isfinite(value))
            return;
        const QString &rate = axis[0] == 'Z' ? plungeFeed : feed;
        commands << QStringLiteral("G1 %1%2 F%3").arg(QLatin1String(axis), coordinate(value), rate);
    };
    // An axis the program never names is not moved, since its coordinate would be only the
    // parser's start value. A laser height set by the task is the exception and is sent whether or
    // not the program uses Z.
    const GeometryInfo &info = lines->info();
    if (setup.toolMode == controller::Tool::Laser) {
        if (setup.setLaserHeight)
            plunge("Z", setup.laserHeight);
        else if (info.isAxisUsed(2))
            plunge("Z", z);
    } else if (setup.toolMode == controller::Tool::Lathe) {
        if (info.isAxisUsed(0))
            plunge("X", x);
    } else if (info.isAxisUsed(2)) {
        plunge("Z", z);
    }
    return commands;
}

// The whole list is built first, so where no rapid could be written the result is the spindle
// command or the plunge.
QStringList VisualizerDataAccess::firstMoveToLineCommand(
    int line, const StartLineSetup &setup) const
{
    const QStringList commands = moveToLineCommands(line, setup);
    return commands.isEmpty() ? QStringList() : QStringList { commands.first() };
}

std::optional<double> VisualizerDataAccess::retractHeight(int line, RetractScan *scan) const
{
    const VisualizerProgramData *data = visualizerData();
    const int piece = referencePiece(data, programLineCount(program()), line);
    if (piece < 0)
        return std::nullopt;
    const GCodeGeometry *path = data->geometry();
    // A program that names no Z has no height of its own: its pieces carry
    // the parser's start.
    if (!path->info().isAxisUsed(2))
        return std::nullopt;
    RetractScan own;
    RetractScan &read = scan ? *scan : own;
    // Another path or an earlier line voids what was read. After a call for piece 10, one for
    // piece 25 reads only pieces 10 to 24, while one for piece 5 starts again from 0.
    if (read.path != path || read.piecesRead > piece)
        read = RetractScan { path };
    const GeometryLines &lines = path->lines();
    for (; read.piecesRead < piece; ++read.piecesRead) {
        const float z = lines.end(read.piecesRead)[2];
        // The negated comparison is also true while highest is not a number, so the first finite Z
        // is taken.
        if (isFinite(z) && !(z <= read.highest))
            read.highest = z;
    }
    // The first rapid is sought in the whole path, not just before the line, so a start at the
    // very first piece still gets a height. A rapid whose end Z is not a number is passed over.
    for (const int count = lines.count(); !isFinite(read.firstRapid) && read.rapidsSought < count;
         ++read.rapidsSought) {
        if (lines.state(read.rapidsSought).isRapid())
            read.firstRapid = lines.end(read.rapidsSought)[2];
    }
    // fmax takes the other where one is not a number.
    const float height = std::fmax(read.highest, read.firstRapid);
    return isFinite(height) ? std::optional<double>(height) : std::nullopt;
}

QStringList VisualizerDataAccess::startFromLineCommands(const StartLineSetup &setup) const
{
    const ProgramWithData *current = program();
    if (!current)
        return {};
    const int line = current->nextCommandIndex();
    const VisualizerProgramData *data = visualizerData();
    const int piece = referencePiece(data, programLineCount(current), line);
    if (piece < 0)
        return {};
    const GeometryLineState &state = data->geometry()->lines().state(piece);

    QStringList commands;
    // Only these modes raise the tool first. When the program offers no height of its own, no
    // retract command is written.
    if (setup.toolMode == controller::Tool::Milling || setup.toolMode == controller::Tool::Lathe
        || setup.toolMode == controller::Tool::Plasma) {
        if (!setup.retractToProgramHeight)
            commands << setup.safePositionCommands;
        else if (const std::optional<double> height = retractHeight(line))
            commands << QStringLiteral("G21 G90 G0 Z%1").arg(coordinate(*height));
    }
    if (state.isMist())
        commands << QStringLiteral("M7");
    if (state.isFlood())
        commands << QStringLiteral("M8");
    commands << moveToLineCommands(line, setup);

    QString motion = QStringLiteral("G1");
    // The clockwise test must come first, because what isArc still accepts after it is written as
    // G3.
    if (state.isArcCw())
        motion = QStringLiteral("G2");
    else if (state.isArc())
        motion = QStringLiteral("G3");
    else if (state.isRapid())
        motion = QStringLiteral("G0");
    // This has to come last: the approach has set G21, G90 and its own motion mode, and the
    // program's lines rely on the modes they were written for. An absolute inch program cutting at
    // 254 mm per minute gets G20 G90 G1 F10.
    commands << QStringLiteral("%1 %2 %3 F%4")
                    .arg(state.isMetric() ? QStringLiteral("G21") : QStringLiteral("G20"),
                        state.isAbsolute() ? QStringLiteral("G90") : QStringLiteral("G91"), motion,
                        formatSignificant(feedValue(state, true, setup)));

    static const char *const planes[] = { nullptr, "G17", "G18", "G19" };
    // The plane word joins the first command, so it is in force before any move. The modal command
    // above guarantees that the list has a first entry. Plane 0 writes nothing, and the index must
    // stay within 0 to 3.
    if (const char *plane = planes[state.plane()])
        commands.first().prepend(QLatin1String(plane) + QLatin1Char(' '));
    return commands;
}
