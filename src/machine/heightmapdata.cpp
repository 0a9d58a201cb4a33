/*
 * Holds a height map's grid, settings and points, and tracks whether the content equals what was
 * last saved. loadFromFile has readMapFile check the whole file into a MapFile before it changes
 * the map, and fileText writes the same layout back. Changed settings arrive as events and resize
 * or empty the grid where needed. Edits, resets, loads and saves schedule a posted check that
 * compares header and heights with the last snapshot. Resets, loads and swaps run between
 * resetStart and resetEnd.
 */
#include "heightmapdata.h"

#include "heightmapsettings.h"
#include "heightmaptext.h"
#include "selectedpoints.h"

#include "util/doubletable.h"
#include "util/lastpostable.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr quint64 contentSavedCheckKey = 0x5E0A2C7D41B96F13ull;

// Rows come from gridY and columns from gridX, as in readMapFile; mixing them up would transpose
// the grid.
int gridRows(const ProbeSettings &settings)
{
    return HeightMapData::gridCount(settings.gridY.value());
}

int gridColumns(const ProbeSettings &settings)
{
    return HeightMapData::gridCount(settings.gridX.value());
}

// Names the settings that decide where and how the heights were measured. A difference in one of
// them makes onProbeSettingsChanged drop the heights, so a new setting of that sort has to be
// added here.
bool gridSettingsDiffer(const ProbeSettings &a, const ProbeSettings &b)
{
    return a.border.value() != b.border.value() || a.gridX.value() != b.gridX.value()
        || a.gridY.value() != b.gridY.value() || a.zTop.value() != b.zTop.value()
        || a.zBottom.value() != b.zBottom.value() || a.coordType.value() != b.coordType.value()
        || a.refPointX.value() != b.refPointX.value() || a.refPointY.value() != b.refPointY.value();
}

// Puts separators between the values but none at the end, so the caller adds its own ';' where a
// line goes on.
void appendFields(QByteArray &out, std::initializer_list<double> values)
{
    bool first = true;
    for (double value : values) {
        if (!first)
            out.append(';');
        first = false;
        heightmaptext::appendReal(out, value);
    }
}

// Writes three lines: the border, the probe settings and the interpolation. readMapFile reads the
// fields in this order, so the two must change together. The text also serves to detect unsaved
// changes, and a setting left out of it does not make a map unsaved.
QByteArray headerText(const ProbeSettings &probe, const HeightMapDrawSettings &draw)
{
    QByteArray text;
    const QRectF border = probe.border.value();
    appendFields(text, { border.x(), border.y(), border.width(), border.height() });
    text.append("\r\n");
    appendFields(text,
        { probe.gridX.value(), probe.gridY.value(), probe.zBottom.value(), probe.zTop.value() });
    // Written as an integer because intField reads it back; the separators on both sides join it
    // to the real numbers around it.
    text.append(';').append(QByteArray::number(probe.coordType.value())).append(';');
    appendFields(text, { probe.refPointX.value(), probe.refPointY.value() });
    text.append("\r\n");
    text.append(QByteArray::number(draw.interpolationType.value())).append(';');
    appendFields(text, { draw.interpolationStepX.value(), draw.interpolationStepY.value() });
    text.append("\r\n");
    return text;
}

void appendRows(QByteArray &out, const DoubleTable &grid)
{
    for (int row = 0; row < grid.rowCount(); ++row) {
        for (int column = 0; column < grid.columnCount(); ++column) {
            if (column > 0)
                out.append(';');
            heightmaptext::appendReal(out, grid.valueAt(row, column));
        }
        out.append("\r\n");
    }
}

// Compares two values as the file would show them: a difference too small to appear in the written
// digits does not count as a change.
bool sameText(double a, double b)
{
    char first[heightmaptext::maximumRealLength];
    char second[heightmaptext::maximumRealLength];
    const int length = heightmaptext::formatReal(first, a);
    return heightmaptext::formatReal(second, b) == length
        && std::memcmp(first, second, size_t(length)) == 0;
}

// Whether two grids give the same rows of the file text. Cells that are equal
// bit for bit are not formatted, so comparing a large unchanged map is cheap.
bool sameRowsText(const DoubleTable &a, const DoubleTable &b)
{
    if (a.rowCount() != b.rowCount())
        return false;
    // Grids without rows write no text at all, so their column counts do not matter.
    if (a.rowCount() == 0)
        return true;
    if (a.columnCount() != b.columnCount())
        return false;
    for (int row = 0; row < a.rowCount(); ++row) {
        for (int column = 0; column < a.columnCount(); ++column) {
            const double x = a.valueAt(row, column);
            const double y = b.valueAt(row, column);
            // Comparing bytes also finds a NaN equal to the same NaN, which == would not. 0 and -0
            // differ in their bytes and are left to sameText.
            if (std::memcmp(&x, &y, sizeof(double)) != 0 && !sameText(x, y))
                return false;
        }
    }
    return true;
}

// The content of a file that passed every check.
struct MapFile
{
    double border[4] = {};
    double gridX = 0;
    double gridY = 0;
    double zBottom = 0;
    double zTop = 0;
    int coordType = 0;
    double refPointX = 0;
    double refPointY = 0;
    int interpolationType = 0;
    double interpolationStepX = 0;
    double interpolationStepY = 0;
    int rows = 0;
    int columns = 0;
    // Row after row, rows * columns values in the order of the file.
    std::vector<double> cells;
};

// Walks through the text line by line and field by field without copying it; the bytes must
// outlive the reader. nextLine has to succeed before the fields of a line can be read.
class MapReader
{
public:
    explicit MapReader(const QByteArray &bytes)
        : m_next(bytes.constData())
        , m_end(bytes.constData() + bytes.size())
    { }

    // Counts the lines begun so far, 0 before the first, so after a failed field it names the line
    // at fault.
    int lineNumber() const { return m_lineNumber; }

    // False at the end of the text.
    bool nextLine()
    {
        if (m_next >= m_end)
            return false;
        ++m_lineNumber;
        m_lineBegin = m_next;
        const char *newline
            = static_cast<const char *>(std::memchr(m_next, '\n', size_t(m_end - m_next)));
        // The last line may lack its newline. A newline at the very end of the text does not open
        // another, empty line.
        m_lineEnd = newline ? newline : m_end;
        m_next = newline ? newline + 1 : m_end;
        // Lines may end in "\r\n" or in "\n" alone. The length test comes first, since an empty
        // line has no character of its own before its end.
        if (m_lineEnd > m_lineBegin && m_lineEnd[-1] == '\r')
            --m_lineEnd;
        m_field = m_lineBegin;
        m_fieldsLeft = true;
        return true;
    }

    // The next field of the line, false when the line has no more.
    bool nextField(const char *&begin, const char *&end)
    {
        if (!m_fieldsLeft)
            return false;
        begin = m_field;
        const char *separator
            = static_cast<const char *>(std::memchr(m_field, ';', size_t(m_lineEnd - m_field)));
        end = separator ? separator : m_lineEnd;
        // "1;2" gives "1", then "2", then false. "1;" gives "1" and then an empty field, because
        // the separator promises another one.
        m_fieldsLeft = separator != nullptr;
        m_field = separator ? separator + 1 : m_lineEnd;
        return true;
    }

    // Refuses infinity and NaN, neither of which makes sense as a border, a count or a position.
    bool finiteField(double &value)
    {
        return field(value, heightmaptext::parseReal, [](double v) { return std::isfinite(v); });
    }

    bool intField(int &value)
    {
        return field(value, heightmaptext::parseInt, [](int) { return true; });
    }

    // A measured height or "nan".
    bool heightField(double &value)
    {
        return field(value, heightmaptext::parseReal, [](double v) { return !std::isinf(v); });
    }

private:
    // The next field parsed by parse; false when there is none, it does not
    // parse or accept refuses it.
    template <class T, class Parse, class Accept> bool field(T &value, Parse parse, Accept accept)
    {
        const char *begin = nullptr;
        const char *end = nullptr;
        if (!nextField(begin, end))
            return false;
        const auto parsed = parse(begin, end);
        if (!parsed || !accept(*parsed))
            return false;
        // Assigned only after both checks, so a refused field leaves the caller's value as it was.
        value = *parsed;
        return true;
    }

    const char *m_next;
    const char *m_end;
    const char *m_lineBegin = nullptr;
    const char *m_lineEnd = nullptr;
    const char *m_field = nullptr;
    bool m_fieldsLeft = false;
    int m_lineNumber = 0;
};

// 0 and 12 pass; 2.5, -1 and anything above the maximum do not. The upper bound also keeps the
// later conversion to int within range.
bool isWholeCount(double value)
{
    return value == std::trunc(value) && value >= 0 && value <= HeightMapData::maximumGridPoints;
}

// The whole file is checked before anything is taken from it, so a damaged
// file cannot leave a half-loaded map. Returns the number of the first bad
// line, or 0.
int readMapFile(const QByteArray &bytes, MapFile &map)
{
    MapReader reader(bytes);
    if (!reader.nextLine())
        return 1;
    for (double &value : map.border) {
        if (!reader.finiteField(value))
            return reader.lineNumber();
    }
    if (!reader.nextLine() || !reader.finiteField(map.gridX) || !reader.finiteField(map.gridY)
        || !reader.finiteField(map.zBottom) || !reader.finiteField(map.zTop)
        || !reader.intField(map.coordType) || !reader.finiteField(map.refPointX)
        || !reader.finiteField(map.refPointY))
        return reader.lineNumber() + (reader.lineNumber() < 2 ? 1 : 0);
    // A map without a grid, 0 by 0, is valid. With only one count at zero, such as 0 by 5, the
    // file is refused.
    const bool bothZero = map.gridX == 0 && map.gridY == 0;
    if (!isWholeCount(map.gridX) || !isWholeCount(map.gridY)
        || (!bothZero && (map.gridX < 1 || map.gridY < 1)))
        return reader.lineNumber();
    if (!reader.nextLine() || !reader.intField(map.interpolationType)
        || !reader.finiteField(map.interpolationStepX)
        || !reader.finiteField(map.interpolationStepY))
        return reader.lineNumber() + (reader.lineNumber() < 3 ? 1 : 0);
    // The interpolation counts set the piece length of the height-map
    // correction: millions of them would cut one move into millions.
    if (!isWholeCount(map.interpolationStepX) || !isWholeCount(map.interpolationStepY))
        return reader.lineNumber();

    map.rows = static_cast<int>(map.gridY);
    map.columns = static_cast<int>(map.gridX);
    // Both factors are widened before the multiplication. Too large a block throws bad_alloc,
    // which loadFromFile turns into a message.
    map.cells.resize(size_t(map.rows) * size_t(map.columns));
    double *cell = map.cells.data();
    for (int row = 0; row < map.rows; ++row) {
        if (!reader.nextLine())
            return reader.lineNumber() + 1;
        for (int column = 0; column < map.columns; ++column) {
            if (!reader.heightField(*cell++))
                return reader.lineNumber();
        }
    }
    // Lines after the last row and further fields on a line are not looked at.
    return 0;
}

} // namespace

// Turns a setting into a number of rows or columns: 5.9 gives 5, 0.5 and -3 give 0. The limit is
// applied before the cast, because converting a double beyond the range of int is undefined.
int HeightMapData::gridCount(double value)
{
    // NaN, negative and oversized counts cannot lay out a grid.
    if (!(value > 0))
        return 0;
    if (value >= maximumGridPoints)
        return maximumGridPoints;
    return static_cast<int>(value);
}

class HeightMapData::Impl
{
public:
    QString fileName;
    DoubleTable grid;
    SelectedPoints selection;
    SelectedPoints skippedPoints;
    ProbeSettings probeSettings;
    HeightMapDrawSettings drawSettings;
    // The settings last accepted, which the grid was laid out for. They tell whether a change
    // affects the heights, and a refused change is undone from them.
    ProbeSettings previousProbeSettings;
    bool probeSettingsLocked = false;
    // The content at the last new, clear, load or save: the header lines as
    // text and the heights as values, compared as the file text would be.
    QByteArray savedHeader;
    DoubleTable savedGrid;
    // The result of the latest check, not of a fresh comparison, so it follows an edit only after
    // the posted check has run.
    bool contentSaved = true;
    LastPostable *contentSavedCheck = nullptr;

    QByteArray header() const { return headerText(probeSettings, drawSettings); }

    QByteArray fileText() const
    {
        QByteArray text = header();
        // An estimate of 13 bytes per cell and 2 for the line end; 10 by 10 cells add 10 * (10 *
        // 13 + 2) = 1320 bytes. Longer numbers only make the array grow.
        text.reserve(text.size() + grid.rowCount() * (grid.columnCount() * 13 + 2));
        appendRows(text, grid);
        return text;
    }

    void takeSnapshot()
    {
        savedHeader = header();
        savedGrid = grid;
    }

    bool matchesSnapshot() const
    {
        // The short header is compared first, so a changed setting spares the walk through the
        // grid.
        return header() == savedHeader && sameRowsText(grid, savedGrid);
    }

    void emptyCells() { grid.resize(grid.rowCount(), grid.columnCount()); }
};

HeightMapData::HeightMapData(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
{
    // The handlers keep grid and saved state in step with the settings, even when someone changes
    // an attribute directly through probeSettings() or drawSettings().
    connect(d->probeSettings.events(), &AttrEvents::changed, this,
        &HeightMapData::onProbeSettingsChanged);
    connect(d->drawSettings.events(), &AttrEvents::changed, this,
        &HeightMapData::onDrawSettingsChanged);
}

// Delegates first, so that the copy has its own connections, and then takes over the content. The
// copy gets the same parent as the original.
HeightMapData::HeightMapData(const HeightMapData &other)
    : HeightMapData(other.parent())
{
    assign(other);
}

HeightMapData::~HeightMapData() = default;

ProbeSettings &HeightMapData::probeSettings() { return d->probeSettings; }
const ProbeSettings &HeightMapData::probeSettings() const { return d->probeSettings; }
HeightMapDrawSettings &HeightMapData::drawSettings() { return d->drawSettings; }
const HeightMapDrawSettings &HeightMapData::drawSettings() const { return d->drawSettings; }
DoubleTable &HeightMapData::grid() { return d->grid; }
const DoubleTable &HeightMapData::grid() const { return d->grid; }
SelectedPoints &HeightMapData::selection() { return d->selection; }
const SelectedPoints &HeightMapData::selection() const { return d->selection; }
SelectedPoints &HeightMapData::skippedPoints() { return d->skippedPoints; }
const SelectedPoints &HeightMapData::skippedPoints() const { return d->skippedPoints; }

QString HeightMapData::fileName() const { return d->fileName; }

bool HeightMapData::isContentSaved() const { return d->contentSaved; }

// Recognizes the name that newMap sets, so both places must use the same text.
bool HeightMapData::isUntitled() const { return d->fileName == tr("Untitled"); }

void HeightMapData::setProbeSettings(const ProbeSettings &settings)
{
    d->probeSettings.assign(settings);
}

void HeightMapData::setProbeSettingsLocked(bool locked) { d->probeSettingsLocked = locked; }

void HeightMapData::setDrawSettings(const HeightMapDrawSettings &settings)
{
    d->drawSettings.assign(settings);
}

void HeightMapData::setValue(int row, int column, double height)
{
    d->grid.setValue(row, column, height);
    Q_EMIT dataChanged(row, column);
    scheduleContentSavedCheck();
}

void HeightMapData::setSelectedSkipped(bool skip) { d->skippedPoints.merge(d->selection, skip); }

void HeightMapData::newMap() { resetTo(tr("Untitled")); }

// The empty name makes checkContentSaved treat the map as saved whatever it holds, unlike a new
// map, which has a name.
void HeightMapData::clear() { resetTo(QString()); }

// Drops heights and point marks but keeps the name and the snapshot. A loaded map with heights
// therefore counts as unsaved afterwards, while resetTo takes a new snapshot.
void HeightMapData::clearData()
{
    Q_EMIT resetStart();
    d->emptyCells();
    d->selection.clear();
    d->skippedPoints.clear();
    Q_EMIT resetEnd();
    scheduleContentSavedCheck();
}

HeightMapData &HeightMapData::assign(const HeightMapData &other)
{
    if (this == &other)
        return *this;
    d->fileName = other.d->fileName;
    d->grid = other.d->grid;
    d->probeSettings.assign(other.d->probeSettings);
    d->drawSettings.assign(other.d->drawSettings);
    // Copied along with the settings, so the change event that follows finds no difference and
    // keeps the copied heights.
    d->previousProbeSettings.assign(other.d->previousProbeSettings);
    d->savedHeader = other.d->savedHeader;
    d->savedGrid = other.d->savedGrid;
    d->contentSaved = other.d->contentSaved;
    return *this;
}

void HeightMapData::swap(HeightMapData &other)
{
    if (this == &other)
        return;
    Q_EMIT resetStart();
    std::swap(d->fileName, other.d->fileName);
    std::swap(d->grid, other.d->grid);
    // The snapshot travels with its content, so an unsaved map is still unsaved in its new place.
    std::swap(d->savedGrid, other.d->savedGrid);
    d->savedHeader.swap(other.d->savedHeader);
    std::swap(d->contentSaved, other.d->contentSaved);
    d->selection.swapPoints(other.d->selection);
    d->skippedPoints.swapPoints(other.d->skippedPoints);
    // The settings are exchanged by value: each map keeps its own attributes,
    // which others watch. The previous settings travel too, so neither grid
    // is emptied by the change that follows.
    const ProbeSettings probe(d->probeSettings);
    const ProbeSettings previous(d->previousProbeSettings);
    const HeightMapDrawSettings draw(d->drawSettings);
    // From here on this map's own settings survive only in the three copies; without them the
    // other map would get its own values back.
    d->probeSettings.assign(other.d->probeSettings);
    d->previousProbeSettings.assign(other.d->previousProbeSettings);
    d->drawSettings.assign(other.d->drawSettings);
    other.d->probeSettings.assign(probe);
    other.d->previousProbeSettings.assign(previous);
    other.d->drawSettings.assign(draw);
    Q_EMIT resetEnd();
    other.scheduleContentSavedCheck();
}

// Returns no value on success and otherwise a message for the user. On an error the map, its name
// and its snapshot stay as they were, because nothing is changed before the whole file has been
// read.
std::optional<QString> HeightMapData::loadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return tr("Can't open file:\n") + path;
    MapFile map;
    try {
        const QByteArray bytes = file.readAll();
        file.close();
        // 0 means that no line was bad.
        if (const int badLine = readMapFile(bytes, map))
            return tr("Invalid height map file %1, line %2").arg(path).arg(badLine);
    } catch (const std::bad_alloc &) {
        // Nothing of the map has changed yet.
        qWarning() << "[heightmap]"
                   << "Out of memory reading" << path;
        return tr("Not enough memory to read the height map file %1").arg(path);
    }

    Q_EMIT resetStart();
    ProbeSettings &probe = d->probeSettings;
    probe.border.setValue(QRectF(map.border[0], map.border[1], map.border[2], map.border[3]));
    probe.gridX.setValue(map.gridX);
    probe.gridY.setValue(map.gridY);
    probe.zBottom.setValue(map.zBottom);
    probe.zTop.setValue(map.zTop);
    probe.coordType.setValue(map.coordType);
    probe.refPointX.setValue(map.refPointX);
    probe.refPointY.setValue(map.refPointY);
    // The grouped change of these settings comes on the next turn; it must
    // find them in agreement with the grid read here and keep it.
    d->previousProbeSettings.assign(probe);
    HeightMapDrawSettings &draw = d->drawSettings;
    draw.interpolationType.setValue(map.interpolationType);
    draw.interpolationStepX.setValue(map.interpolationStepX);
    draw.interpolationStepY.setValue(map.interpolationStepY);

    d->grid.resize(map.rows, map.columns);
    const double *cell = map.cells.data();
    for (int row = 0; row < map.rows; ++row) {
        for (int column = 0; column < map.columns; ++column)
            d->grid.setValue(row, column, *cell++);
    }
    // The point marks have to have the size of the grid before resetEnd lets listeners read them.
    d->selection.resize(map.rows, map.columns);
    d->skippedPoints.resize(map.rows, map.columns);
    Q_EMIT resetEnd();

    setFileName(path);
    // Taken when settings and grid are complete; an earlier snapshot would make the freshly loaded
    // map look changed.
    d->takeSnapshot();
    scheduleContentSavedCheck();
    return std::nullopt;
}

// Name and snapshot change only after the commit, so after a failed save the map keeps its old
// name and still counts as unsaved if it was.
bool HeightMapData::saveToFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray text = d->fileText();
    // Written beside the old file and put in its place only when complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Checked here: QSaveFile::commit does not notice a failed flush of
    // buffered data and would put a truncated file in place.
    if (file.write(text) != text.size() || !file.flush())
        return false;
    if (!file.commit())
        return false;

    setFileName(path);
    d->takeSnapshot();
    scheduleContentSavedCheck();
    return true;
}

// The same text that saveToFile writes.
QString HeightMapData::toText() const { return QString::fromLatin1(d->fileText()); }

void HeightMapData::checkContentSaved()
{
    // A map without a name is never reported as unsaved. The signal goes out only when the answer
    // changes.
    const bool saved = d->fileName.isEmpty() || d->matchesSnapshot();
    if (saved == d->contentSaved)
        return;
    d->contentSaved = saved;
    Q_EMIT contentSavedChanged();
}

// Has three outcomes. Under a lock the change is undone. New counts lay out a new grid: 5 by 5
// with gridX set to 6 becomes 5 rows of 6 columns. With the same counts but, say, a moved border,
// the size stays and the heights are emptied.
void HeightMapData::onProbeSettingsChanged()
{
    if (d->probeSettingsLocked) {
        // Undoing it announces another change, which finds nothing to undo.
        if (d->probeSettings.assign(d->previousProbeSettings))
            Q_EMIT probeSettingsChangeRefused();
        return;
    }
    const int rows = gridRows(d->probeSettings);
    const int columns = gridColumns(d->probeSettings);
    if (!d->grid.hasSize(rows, columns)) {
        Q_EMIT resetStart();
        d->grid.resize(rows, columns);
        d->selection.resize(rows, columns);
        d->skippedPoints.resize(rows, columns);
        Q_EMIT resetEnd();
    } else if (d->grid.hasValues()
        && gridSettingsDiffer(d->probeSettings, d->previousProbeSettings)) {
        // Heights measured on another grid are worthless; the feed alone
        // does not count.
        Q_EMIT resetStart();
        d->emptyCells();
        d->selection.clear();
        d->skippedPoints.clear();
        Q_EMIT resetEnd();
    }
    scheduleContentSavedCheck();
    // Comes last, as the comparison above still needs the old settings. From now on a refused
    // change returns to these.
    d->previousProbeSettings.assign(d->probeSettings);
}

void HeightMapData::onDrawSettingsChanged() { scheduleContentSavedCheck(); }

void HeightMapData::scheduleContentSavedCheck()
{
    // The helper is fetched on first use and kept for later calls.
    if (!d->contentSavedCheck)
        d->contentSavedCheck = LastPostable::get(contentSavedCheckKey, this);
    d->contentSavedCheck->post([this] { checkContentSaved(); });
}

// Keeps the settings and the size of the grid and removes heights and point marks. The snapshot is
// taken after that, so a new or cleared map starts out as saved.
void HeightMapData::resetTo(const QString &fileName)
{
    Q_EMIT resetStart();
    d->emptyCells();
    d->selection.clear();
    d->skippedPoints.clear();
    setFileName(fileName);
    d->takeSnapshot();
    scheduleContentSavedCheck();
    Q_EMIT resetEnd();
    scheduleContentSavedCheck();
}

void HeightMapData::setFileName(const QString &fileName)
{
    // Saving again under the same name sends no signal.
    if (d->fileName == fileName)
        return;
    d->fileName = fileName;
    Q_EMIT fileNameChanged();
}
