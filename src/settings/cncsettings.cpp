/*
 * Keeps the tool changer, tool measurement and tool table of several controllers in memory and
 * copies them from and to one settings file. The constructor loads each section of the file into
 * m_records, and the destructor saves the records back. In between, setKey chooses a controller
 * and current gives its record for reading and editing in place. load and save open a section as a
 * group, and readRecord and writeRecord then work with keys relative to it, so those two must
 * agree on each key.
 */
#include "cncsettings.h"

#include "controller/axisid.h"
#include "util/applicationdirectory.h"

#include <QtDebug>

namespace {

// Written by writeRecord in place of a rotary axis that isAxisLetter rejects. On reading, a
// rejected text becomes defaultAxis instead.
const QString noAxis = QStringLiteral("EMPTY");
const QString defaultAxis = QStringLiteral("A");

bool isAxisLetter(const QString &text) { return controller::axisIdFromString(text) >= 0; }

// Missing keys keep the field as it is (a fresh record holds the defaults);
// a present text that does not convert gives the type's zero.
template <class T> void read(const SettingsStorage &storage, const QString &key, T &field)
{
    // The type of the field decides the conversion: a stored "12" becomes the int 12 for a table
    // size and the double 12.0 for a length.
    field = storage.value(key, QVariant::fromValue(field)).template value<T>();
}

// A missing or empty text keeps the id the field has. A text that is not a valid UUID gives the
// null id, which writeUuid then leaves out of the file.
void readUuid(const SettingsStorage &storage, const QString &key, QUuid &field)
{
    const QString text = storage.value(key, QString()).toString();
    if (!text.isEmpty())
        field = QUuid(text);
}

// A null id gets no key at all. As save clears the storage first, an id that was reset to null
// also loses its earlier key.
void writeUuid(SettingsStorage &storage, const QString &key, const QUuid &id)
{
    if (!id.isNull())
        storage.setValue(key, id.toString());
}

// The field name follows the tool number directly: toolKey(3, "Length") gives
// "ToolsTable/tool3Length". Tools are numbered from 1.
QString toolKey(int number, const char *field)
{
    return QStringLiteral("ToolsTable/tool%1").arg(number) + QLatin1String(field);
}

} // namespace

// The base class needs the path before any member of this class exists, which works because
// configFilePath is static. Loading waits for the body, when m_records has been built.
CncSettings::CncSettings()
    : Settings(configFilePath())
{
    load();
}

// Edits made through current are written here even if nobody called save. The body runs before
// m_records and the base class are destroyed, so both can still be used.
CncSettings::~CncSettings() { save(); }

QString CncSettings::configFilePath()
{
    return applicationDirectory() + QLatin1String("/cnc_cfg.ini");
}

void CncSettings::setKey(const QString &modelName, const QString &boardSerial)
{
    // The key doubles as the section name in the file: model "Model" with serial "42" gives
    // "Model_42". A different format would no longer find the sections already stored.
    m_currentKey = QStringLiteral("%1_%2").arg(modelName, boardSerial);
    qDebug() << "[cnc_cfg]"
             << "CNC key is" << m_currentKey;
}

// Indexing the map inserts a default record when the key is new. Before setKey the key is empty,
// and save skips the record made then. A reference taken earlier stays with the former controller,
// so call this again after setKey.
CncConfig &CncSettings::current() { return m_records[m_currentKey]; }

// Sections are read over the records already in memory, which are not cleared first. On a repeated
// load, a record without a section stays, and a key missing from a section keeps the value in
// memory.
void CncSettings::load()
{
    qDebug() << "[cnc_cfg]"
             << "======= Loading CNC config =========";
    qDebug() << "[cnc_cfg]"
             << "CNC config file name:" << fileName();
    const QStringList sections = childGroups();
    for (const QString &section : sections) {
        CncConfig &config = m_records[section];
        qDebug() << "[cnc_cfg]"
                 << "Parsing section" << section;
        // The group puts the section name before each key that readRecord uses. It must be closed
        // before the next section, or the names would nest.
        beginGroup(section);
        readRecord(config);
        endGroup();

        const ToolsTable &table = config.toolsTable;
        qDebug() << "[cnc_cfg]"
                 << "    toolsNumber =" << table.toolTableSize;
        for (int i = 0; i < table.rows.size(); ++i) {
            const ToolsTableRow &row = table.rows.at(i);
            // The named stream prints its message when it is destroyed at the end of the pass, so
            // the parts written in two statements come out as one line for each tool.
            QDebug line = qDebug();
            line << "[cnc_cfg]"
                 << "    tool" << i + 1 << ":" << row.length << row.radius << row.position;
            // The vector leaves the stream without blanks; space() writes one.
            line.space() << row.description;
        }
    }
}

// Expects the caller to have opened the controller's group. A missing key keeps what config holds,
// so in a new record an absent atcFastRateXY stays at 1200.
void CncSettings::readRecord(CncConfig &config)
{
    AtcSettings &atc = config.atcSettings;
    read(*this, QStringLiteral("AtcSettings/atcEnable"), atc.atcEnable);
    read(*this, QStringLiteral("AtcSettings/atcType"), atc.atcType);
    read(*this, QStringLiteral("AtcSettings/atcRotaryAxis"), atc.atcRotaryAxis);
    if (!isAxisLetter(atc.atcRotaryAxis))
        atc.atcRotaryAxis = defaultAxis;
    read(*this, QStringLiteral("AtcSettings/atcToolUnloadOffsetX"), atc.atcToolUnloadOffsetX);
    read(*this, QStringLiteral("AtcSettings/atcToolUnloadOffsetY"), atc.atcToolUnloadOffsetY);
    read(*this, QStringLiteral("AtcSettings/atcToolUnloadOffsetZ"), atc.atcToolUnloadOffsetZ);
    read(*this, QStringLiteral("AtcSettings/atcFastRateXY"), atc.atcFastRateXY);
    read(*this, QStringLiteral("AtcSettings/atcSlowRateXY"), atc.atcSlowRateXY);
    read(*this, QStringLiteral("AtcSettings/atcFastRateZ"), atc.atcFastRateZ);
    read(*this, QStringLiteral("AtcSettings/atcSlowRateZ"), atc.atcSlowRateZ);
    read(*this, QStringLiteral("AtcSettings/atcRotaryRate"), atc.atcRotaryRate);
    read(*this, QStringLiteral("AtcSettings/atcReleaseToolCommands"), atc.atcReleaseToolCommands);
    read(*this, QStringLiteral("AtcSettings/atcGrabToolCommands"), atc.atcGrabToolCommands);
    read(*this, QStringLiteral("AtcSettings/atcMacroName"), atc.atcMacroName);
    readUuid(*this, QStringLiteral("AtcSettings/atcMacroId"), atc.atcMacroId);

    AtcToolMeasure &measure = config.atcToolMeasure;
    read(
        *this, QStringLiteral("AtcToolMeasure/atcToolMeasureEnable"), measure.atcToolMeasureEnable);
    read(*this, QStringLiteral("AtcToolMeasure/atcToolMeasureXPos"), measure.atcToolMeasureXPos);
    read(*this, QStringLiteral("AtcToolMeasure/atcToolMeasureYPos"), measure.atcToolMeasureYPos);
    read(*this, QStringLiteral("AtcToolMeasure/atcToolMeasureZPos"), measure.atcToolMeasureZPos);
    read(*this, QStringLiteral("AtcToolMeasure/atcToolMeasureProbeXYSpeed"),
        measure.atcToolMeasureProbeXYSpeed);
    read(*this, QStringLiteral("AtcToolMeasure/atcToolMeasureProbeZSpeed"),
        measure.atcToolMeasureProbeZSpeed);
    read(*this, QStringLiteral("AtcToolMeasure/atcToolMeasureAxis"), measure.atcToolMeasureAxis);
    read(*this, QStringLiteral("AtcToolMeasure/atcToolMeasureProbeSearchRate"),
        measure.atcToolMeasureProbeSearchRate);
    read(*this, QStringLiteral("AtcToolMeasure/atcToolMeasureProbePulloff"),
        measure.atcToolMeasureProbePulloff);
    read(*this, QStringLiteral("AtcToolMeasure/atcToolMeasureProbeLocateRate"),
        measure.atcToolMeasureProbeLocateRate);
    read(*this, QStringLiteral("AtcToolMeasure/atcToolMeasureMacroName"),
        measure.atcToolMeasureMacroName);
    readUuid(*this, QStringLiteral("AtcToolMeasure/atcToolMeasureMacroId"),
        measure.atcToolMeasureMacroId);

    ToolsTable &table = config.toolsTable;
    read(*this, QStringLiteral("ToolsTable/toolTableSize"), table.toolTableSize);
    // The limit comes before the loop that uses the size: 5000 in the file is read as 1000 tools,
    // and the next save writes 1000. Zero or a negative size passes unchanged and gives an empty
    // table.
    if (table.toolTableSize > ToolsTable::MaxSize) {
        qWarning().noquote() << "[cnc_cfg]"
                             << QStringLiteral("toolTableSize %1 is more than any controller has, "
                                               "reading %2 tools")
                                    .arg(table.toolTableSize)
                                    .arg(ToolsTable::MaxSize);
        table.toolTableSize = ToolsTable::MaxSize;
    }
    // Rows are rebuilt from nothing, so loading twice does not append the tools a second time.
    table.rows.clear();
    for (int n = 1; n <= table.toolTableSize; ++n) {
        ToolsTableRow row;
        read(*this, toolKey(n, "Length"), row.length);
        // This spelling is part of the file format and is the same in writeRecord. Changing it
        // would leave the radii in existing files unread.
        read(*this, toolKey(n, "Raduis"), row.radius);
        const char *const components[] = { "PositionX", "PositionY", "PositionZ", "PositionA" };
        for (int i = 0; i < 4; ++i) {
            // Set anew for each component, so a missing one gives 0 and not the value of the
            // component before it.
            double component = 0;
            read(*this, toolKey(n, components[i]), component);
            row.position[i] = float(component);
        }
        read(*this, toolKey(n, "Description"), row.description);
        table.rows.append(row);
    }
}

void CncSettings::save()
{
    qDebug() << "[cnc_cfg]"
             << "======= Saving CNC config =========";
    qDebug() << "[cnc_cfg]"
             << "CNC config file name:" << fileName();
    qDebug() << "[cnc_cfg]"
             << "Keys:" << m_records.keys();
    // Starting from an empty storage removes what the records no longer contain. When a table
    // shrinks from 10 tools to 8, the keys of tools 9 and 10 disappear this way.
    clear();
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
        // A record made before any controller was named belongs to none.
        if (it.key().isEmpty())
            continue;
        beginGroup(it.key());
        writeRecord(it.value());
        endGroup();
    }
}

// The counterpart of readRecord, run inside the same kind of group. A new field needs a line in
// both: written only, it would be lost at the next load, and read only, it would never reach the
// file.
void CncSettings::writeRecord(const CncConfig &config)
{
    const AtcSettings &atc = config.atcSettings;
    setValue(QStringLiteral("AtcSettings/atcEnable"), atc.atcEnable);
    setValue(QStringLiteral("AtcSettings/atcType"), atc.atcType);
    setValue(QStringLiteral("AtcSettings/atcRotaryAxis"),
        isAxisLetter(atc.atcRotaryAxis) ? atc.atcRotaryAxis : noAxis);
    setValue(QStringLiteral("AtcSettings/atcToolUnloadOffsetX"), atc.atcToolUnloadOffsetX);
    setValue(QStringLiteral("AtcSettings/atcToolUnloadOffsetY"), atc.atcToolUnloadOffsetY);
    setValue(QStringLiteral("AtcSettings/atcToolUnloadOffsetZ"), atc.atcToolUnloadOffsetZ);
    setValue(QStringLiteral("AtcSettings/atcFastRateXY"), atc.atcFastRateXY);
    setValue(QStringLiteral("AtcSettings/atcSlowRateXY"), atc.atcSlowRateXY);
    setValue(QStringLiteral("AtcSettings/atcFastRateZ"), atc.atcFastRateZ);
    setValue(QStringLiteral("AtcSettings/atcSlowRateZ"), atc.atcSlowRateZ);
    setValue(QStringLiteral("AtcSettings/atcRotaryRate"), atc.atcRotaryRate);
    setValue(QStringLiteral("AtcSettings/atcReleaseToolCommands"), atc.atcReleaseToolCommands);
    setValue(QStringLiteral("AtcSettings/atcGrabToolCommands"), atc.atcGrabToolCommands);
    setValue(QStringLiteral("AtcSettings/atcMacroName"), atc.atcMacroName);
    writeUuid(*this, QStringLiteral("AtcSettings/atcMacroId"), atc.atcMacroId);

    const AtcToolMeasure &measure = config.atcToolMeasure;
    setValue(QStringLiteral("AtcToolMeasure/atcToolMeasureEnable"), measure.atcToolMeasureEnable);
    setValue(QStringLiteral("AtcToolMeasure/atcToolMeasureXPos"), measure.atcToolMeasureXPos);
    setValue(QStringLiteral("AtcToolMeasure/atcToolMeasureYPos"), measure.atcToolMeasureYPos);
    setValue(QStringLiteral("AtcToolMeasure/atcToolMeasureZPos"), measure.atcToolMeasureZPos);
    setValue(QStringLiteral("AtcToolMeasure/atcToolMeasureProbeXYSpeed"),
        measure.atcToolMeasureProbeXYSpeed);
    setValue(QStringLiteral("AtcToolMeasure/atcToolMeasureProbeZSpeed"),
        measure.atcToolMeasureProbeZSpeed);
    setValue(QStringLiteral("AtcToolMeasure/atcToolMeasureAxis"), measure.atcToolMeasureAxis);
    setValue(QStringLiteral("AtcToolMeasure/atcToolMeasureProbeSearchRate"),
        measure.atcToolMeasureProbeSearchRate);
    setValue(QStringLiteral("AtcToolMeasure/atcToolMeasureProbePulloff"),
        measure.atcToolMeasureProbePulloff);
    setValue(QStringLiteral("AtcToolMeasure/atcToolMeasureProbeLocateRate"),
        measure.atcToolMeasureProbeLocateRate);
    setValue(
        QStringLiteral("AtcToolMeasure/atcToolMeasureMacroName"), measure.atcToolMeasureMacroName);
    writeUuid(*this, QStringLiteral("AtcToolMeasure/atcToolMeasureMacroId"),
        measure.atcToolMeasureMacroId);

    const ToolsTable &table = config.toolsTable;
    setValue(QStringLiteral("ToolsTable/toolTableSize"), table.toolTableSize);
    // A table shorter than its size is saved with default rows, never read
    // past its end.
    const ToolsTableRow missingRow;
    // The size governs the loop, not the number of rows: with 12 rows and a size of 10, the last
    // two are not saved.
    for (int n = 1; n <= table.toolTableSize; ++n) {
        // Tool numbers start at 1 and list positions at 0. With a size of 5 and 3 rows, tools 4
        // and 5 are written from missingRow.
        const ToolsTableRow &row = n <= table.rows.size() ? table.rows.at(n - 1) : missingRow;
        setValue(toolKey(n, "Length"), row.length);
        setValue(toolKey(n, "Raduis"), row.radius);
        // Widening the single-precision component to double is exact, and readRecord narrows it
        // again.
        setValue(toolKey(n, "PositionX"), double(row.position[0]));
        setValue(toolKey(n, "PositionY"), double(row.position[1]));
        setValue(toolKey(n, "PositionZ"), double(row.position[2]));
        setValue(toolKey(n, "PositionA"), double(row.position[3]));
        setValue(toolKey(n, "Description"), row.description);
    }
}
