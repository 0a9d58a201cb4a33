/*
 * Turns probe settings into G-code text and turns the line index of a probed command back into a
 * grid cell. generate() writes the text and records its layout (prologue length, lines per point,
 * columns); pointOfLine, lineOfPoint and cellOfPoint calculate from that record, so they are right
 * only for the text last generated. During a run, nextCommand moves the state's command index past
 * excluded points, and onZMeasured stores each height through setMeasuredZ. doStart locks the
 * probe settings and the done signal unlocks them, which keeps text, layout and grid in step in
 * between.
 */
#include "heightmapprobeprogram.h"

#include "heightmapdata.h"
#include "heightmapsettings.h"
#include "selectedpoints.h"

#include "gcode/gcodeprogramdata.h"
#include "gcode/programs/programcommand.h"
#include "gcode/programs/programexecutionstate.h"
#include "util/doubletable.h"
#include "util/sharedptrdelayeddelete.h"

#include <QDebug>

#include <cstring>
#include <vector>

namespace {

// Both written into the text and counted by generate() to find the layout, so each program line
// must end with exactly this.
const QString lineEnd = QStringLiteral("\r\n");
const QString workMove = QStringLiteral("G0X");
// G53 holds for its own line only, so it is repeated on each move to a point.
const QString machineMove = QStringLiteral("G53G0X");
constexpr int machineCoordinates = 1;

// A text beyond this comes only from absurd coordinates (each written in
// full with 3 decimals); it would exhaust memory rather than probe anything.
constexpr qint64 maximumTextLength = qint64(1) << 28;

// The 'f' format never switches to an exponent: 1e6 becomes "1000000.000".
QString coordinate(double value) { return QString::number(value, 'f', 3); }

bool inMachineCoordinates(const ProbeSettings &settings)
{
    return settings.coordType.value() == machineCoordinates;
}

// The reference stays valid because both strings live as long as the program.
const QString &moveStart(const ProbeSettings &settings)
{
    return inMachineCoordinates(settings) ? machineMove : workMove;
}

// The probe and the rise that follow every move to a point.
QString pointSuffix(const ProbeSettings &settings)
{
    return QStringLiteral("G38.2Z") + coordinate(settings.zBottom.value()) + lineEnd
        + QStringLiteral("G0Z") + coordinate(settings.zTop.value()) + lineEnd;
}

// For x 10 and y 5 in work coordinates this gives "G0X10.000Y5.000" and a line end. generate()
// assembles the same pieces by itself, so a change of format here has to be made there too.
QString moveText(const ProbeSettings &settings, double x, double y)
{
    return moveStart(settings) + coordinate(x) + QLatin1Char('Y') + coordinate(y) + lineEnd;
}

// Copies pieces into a text sized beforehand.
class TextWriter
{
public:
    explicit TextWriter(QChar *out)
        : m_out(out)
    { }

    // Checks no bounds and writes no terminator: the pieces put must add up to the length the text
    // was created with.
    void put(const QString &piece)
    {
        std::memcpy(m_out, piece.constData(), sizeof(QChar) * size_t(piece.size()));
        m_out += piece.size();
    }

private:
    QChar *m_out;
};

} // namespace

class HeightMapProbeProgram::Impl
{
public:
    HeightMapData map;
    ZTransform zTransform;
    // The layout of the text last generated.
    int prologueLines = 0;
    // Zero until the first generate(); the users of the layout test for that before dividing by
    // it.
    int linesPerPoint = 0;
    // Kept apart from the grid's own column count, since the serpentine must be unfolded with the
    // width the text was written with.
    int columns = 0;
    // A refused change of the settings was logged in this run.
    bool refusalLogged = false;
};

HeightMapProbeProgram::HeightMapProbeProgram(QObject *parent)
    : ProbeProgram(parent)
    , d(std::make_unique<Impl>())
{
    qDebug() << "[probe_prog]"
             << "::ProbeProgram" << this;
    // The map's own handling was connected first, so the grid is laid out
    // before the text is.
    connect(d->map.probeSettings().events(), &AttrEvents::changed, this,
        &HeightMapProbeProgram::onProbeSettingsChanged);
    connect(&d->map, &HeightMapData::probeSettingsChangeRefused, this,
        &HeightMapProbeProgram::onProbeSettingsChangeRefused);
    // Releases the lock taken in doStart, so the settings can be changed again after the run.
    connect(signals(), &ExecutableSignals::done, this,
        [this] { d->map.setProbeSettingsLocked(false); });
    setData(new GCodeProgramData(this, this));
}

HeightMapProbeProgram::~HeightMapProbeProgram() = default;

HeightMapData &HeightMapProbeProgram::heightMapData() { return d->map; }

const HeightMapData &HeightMapProbeProgram::heightMapData() const { return d->map; }

void HeightMapProbeProgram::setZTransform(const ZTransform &transform)
{
    d->zTransform = transform;
}

int HeightMapProbeProgram::prologueLines() const { return d->prologueLines; }

int HeightMapProbeProgram::linesPerPoint() const { return d->linesPerPoint; }

HeightMapProbeProgram::PointLine HeightMapProbeProgram::pointOfLine(int line) const
{
    if (d->linesPerPoint <= 0)
        return { 0, 0 };
    const int offset = line - d->prologueLines;
    return { offset / d->linesPerPoint, offset % d->linesPerPoint };
}

int HeightMapProbeProgram::lineOfPoint(int point) const
{
    return point * d->linesPerPoint + d->prologueLines;
}

HeightMapProbeProgram::Cell HeightMapProbeProgram::cellOfPoint(int point) const
{
    const int columns = d->columns;
    if (columns <= 0)
        return { -1, -1 };
    // With 4 columns, point 5 is in row 1 at place 1; odd rows run backwards, so its column is 4 -
    // 1 - 1 = 2.
    const int row = point / columns;
    const int inRow = point % columns;
    return { row, row % 2 == 0 ? inRow : columns - 1 - inRow };
}

void HeightMapProbeProgram::setMeasuredZ(int line, double z)
{
    // Without this test the reference point's probe, a prologue line, would count as point 0 and
    // overwrite the first cell.
    if (line < d->prologueLines || d->linesPerPoint <= 0)
        return;
    const Cell cell = cellOfPoint(pointOfLine(line).point);
    const DoubleTable &grid = d->map.grid();
    // setValue needs an existing cell, and the grid's size is not taken from the text's layout.
    if (cell.row < 0 || cell.column < 0 || cell.row >= grid.rowCount()
        || cell.column >= grid.columnCount())
        return;
    d->map.setValue(cell.row, cell.column, z);
}

QString HeightMapProbeProgram::pointText(double x, double y) const
{
    const ProbeSettings &settings = d->map.probeSettings();
    return moveText(settings, x, y) + pointSuffix(settings);
}

QString HeightMapProbeProgram::prologueText() const
{
    const ProbeSettings &settings = d->map.probeSettings();
    // The rise to zTop comes before the first X/Y move, so the tool does not travel at whatever
    // height it was left.
    QString text = QStringLiteral("G21G90F") + QString::number(settings.feed.value())
        + QStringLiteral("G0Z") + coordinate(settings.zTop.value()) + lineEnd
        + pointText(settings.refPointX.value(), settings.refPointY.value());
    if (inMachineCoordinates(settings))
        text += QStringLiteral("G54") + lineEnd;
    return text;
}

void HeightMapProbeProgram::generate()
{
    const ProbeSettings &settings = d->map.probeSettings();
    const QRectF border = settings.border.value();
    const double gridX = settings.gridX.value();
    const double gridY = settings.gridY.value();
    // Exactly the grid's points, placed as the grid places them.
    const int columns = HeightMapData::gridCount(gridX);
    const int rows = HeightMapData::gridCount(gridY);
    // A width of 30 with gridX 4 gives steps of 10: points at 0, 10, 20 and 30 from the border's
    // x. A count of one or less, or NaN, would make the division meaningless, so the step is 0.
    const double stepX = gridX > 1 ? border.width() / (gridX - 1) : 0;
    const double stepY = gridY > 1 ? border.height() / (gridY - 1) : 0;
    const QString suffix = pointSuffix(settings);

    qDebug() << "[probe_prog]"
             << "::ProgramGenerator";
    const QString prologue = prologueText();
    // Counted from the real strings rather than fixed: the prologue has 4 lines, or 5 when "G54"
    // is added.
    d->prologueLines = prologue.count(lineEnd);
    d->linesPerPoint = pointText(0, 0).count(lineEnd);
    d->columns = columns;
    qDebug() << "[probe_prog]"
             << "Generating probe program...";

    // Every point repeats one of a few numbers: each is written once, and
    // the text is sized exactly before it is filled.
    std::vector<QString> xs(static_cast<size_t>(columns));
    qint64 xsLength = 0;
    for (int c = 0; c < columns; ++c) {
        xs[size_t(c)] = coordinate(border.x() + c * stepX);
        xsLength += xs[size_t(c)].size();
    }
    std::vector<QString> rowEnds(static_cast<size_t>(rows));
    qint64 rowEndsLength = 0;
    for (int r = 0; r < rows; ++r) {
        rowEnds[size_t(r)]
            = QLatin1Char('Y') + coordinate(border.y() + r * stepY) + lineEnd + suffix;
        rowEndsLength += rowEnds[size_t(r)].size();
    }
    const QString &move = moveStart(settings);
    // Each X is written once per row and each row end once per column. With 2 rows and 3 columns
    // that is 6 moves, every X twice and every row end three times. The 64-bit sum is compared
    // with the limit before it is narrowed to int.
    const qint64 length = prologue.size() + qint64(rows) * columns * move.size()
        + qint64(rows) * xsLength + qint64(columns) * rowEndsLength;

    // Stays empty when the program is too long, and is still loaded below, so the text of earlier
    // settings does not remain.
    QString text;
    if (length > maximumTextLength) {
        qWarning() << "[probe_prog]"
                   << "Probe program too long to generate:" << length << "characters";
    } else {
        text = QString(int(length), Qt::Uninitialized);
        TextWriter writer(text.data());
        writer.put(prologue);
        for (int r = 0; r < rows; ++r) {
            const QString &rowEnd = rowEnds[size_t(r)];
            const bool forward = r % 2 == 0;
            for (int i = 0; i < columns; ++i) {
                writer.put(move);
                writer.put(xs[size_t(forward ? i : columns - 1 - i)]);
                writer.put(rowEnd);
            }
        }
    }
    qDebug() << "[probe_prog]"
             << "Generating probe program done";

    auto *lines = qobject_cast<ProgramData *>(data());
    if (!lines)
        return;
    lines->unload();
    lines->loadText(std::move(text));
}

void HeightMapProbeProgram::onProbeSettingsChanged()
{
    // The map has undone the change; new text would shift the lines under
    // the running executor.
    if (!isRunning())
        generate();
}

void HeightMapProbeProgram::onProbeSettingsChangeRefused()
{
    if (d->refusalLogged)
        return;
    // Set on the first refusal and cleared in doStart, so repeated changes give one warning per
    // run.
    d->refusalLogged = true;
    qWarning() << "[probe_prog]"
               << "The probe settings cannot change while probing; the change was undone";
}

void HeightMapProbeProgram::doStart(ExecutionContext *context)
{
    d->refusalLogged = false;
    // Locked before the base class starts the run, so the layout is already fixed when the first
    // command is taken.
    d->map.setProbeSettingsLocked(true);
    ProbeProgram::doStart(context);
}

std::optional<QString> HeightMapProbeProgram::nextCommand()
{
    // Must come first: the base class then takes its command from the index moved here.
    skipExcludedPoints();
    return ProbeProgram::nextCommand();
}

void HeightMapProbeProgram::skipExcludedPoints()
{
    ProgramExecutionState *state = executionState();
    const auto *lines = qobject_cast<const ProgramData *>(data());
    int next = state->nextCommandIndex();
    // Prologue lines are never skipped; the division would take them for point 0 and, if that is
    // excluded, jump over the reference probe.
    if (!lines || d->linesPerPoint <= 0 || next < d->prologueLines)
        return;
    const SelectedPoints &skipped = d->map.skippedPoints();
    const int lineCount = lines->lineCount();
    // Passes a whole series of excluded points in one call. With 4 prologue lines, 3 lines per
    // point and points 0 and 1 excluded, index 4 goes to 7, then to 10, where point 2 starts. If
    // all remaining points are excluded, the index ends up past the last of them.
    while (next < lineCount) {
        const int point = pointOfLine(next).point;
        const Cell cell = cellOfPoint(point);
        if (cell.row < 0 || cell.row >= skipped.rowCount() || cell.column >= skipped.columnCount()
            || !skipped.contains(cell.row, cell.column))
            break;
        next = lineOfPoint(point + 1);
    }
    if (next != state->nextCommandIndex())
        state->setNextCommandIndex(next);
}

void HeightMapProbeProgram::onZMeasured(const ProbeExecutor::TCommand &command, double z)
{
    // The line index carried by the command is the only link from a height to its cell, hence the
    // need for unchanged text during a run.
    setMeasuredZ(ProgramCommand::fromCommand(command.data()).lineIndex(), z);
}

void HeightMapProbeProgram::createExecutors(ExecutionContext *)
{
    // A fresh executor per run takes a fresh reference.
    auto executor = SharedPtrDelayedDelete::makeShared<ProbeExecutor>();
    executor->setZTransform(d->zTransform);
    // Reads the index the same way as onZMeasured, so executor and program mean the same line.
    executor->setLineIndexOf([](const ProbeExecutor::TCommand &command) {
        return ProgramCommand::fromCommand(command.data()).lineIndex();
    });
    connect(executor.data(), &ProbeExecutor::zMeasured, this, &HeightMapProbeProgram::onZMeasured);
    addExecutor(executor);
}
