/*
 * Loads the application's settings from settings.ini, saves them back and derives a few answers
 * from them. The constructor installs the check on the status period before load binds the
 * attributes to their keys. Saving picks up the current window geometry, empties the file and
 * writes the attributes anew. Several helpers depend on machineType and choose the lathe or the
 * gantry variant of an axis mask or a command text.
 */
#include "mainsettings.h"

#include "settings.h"
#include "util/applicationdirectory.h"
#include "windowgeometrysource.h"

#include <QDebug>
#include <QDir>
#include <QVector3D>

#include <algorithm>
#include <utility>

// The member's name is its key.
#define CNC_BIND(storage, member) member.bind(storage, QStringLiteral(#member))

MainSettings::MainSettings()
{
    // Before any load: a value from the file passes here too.
    connect(queryStateTime.events(), &AttrEvents::changed, this, [this] {
        const int stored = queryStateTime.value();
        const int bounded = statusPeriodWithinBounds(stored);
        // An accepted value ends here. This also ends the repeat if the setValue below signals a
        // change of its own, since a clamped value clamps to itself.
        if (bounded == stored)
            return;
        qWarning().noquote() << "[settings]"
                             << QStringLiteral("Status query period %1 ms is outside %2-%3 ms; "
                                               "%4 ms is used")
                                    .arg(stored)
                                    .arg(shortestStatusPeriodMs)
                                    .arg(longestStatusPeriodMs)
                                    .arg(bounded);
        queryStateTime.setValue(bounded);
    });
}

MainSettings::~MainSettings() = default;

MainSettings *MainSettings::create()
{
    // The object gets no parent here, so the caller owns it. Loading is a step of its own after
    // construction, which lets defaults skip it.
    auto *settings = new MainSettings;
    settings->load();
    return settings;
}

// Does not read the file, so the attributes keep the values they are constructed with. The caller
// owns the object; calling save on it would replace the contents of settings.ini with these
// values.
MainSettings *MainSettings::defaults() { return new MainSettings; }

int MainSettings::statusPeriodWithinBounds(int ms)
{
    // Both limits are themselves accepted. std::clamp needs the shortest period to be no greater
    // than the longest; otherwise its behaviour is undefined.
    return std::clamp(ms, shortestStatusPeriodMs, longestStatusPeriodMs);
}

QString MainSettings::fileName() { return applicationDirectory() + QLatin1String("/settings.ini"); }

QMap<QString, QString> MainSettings::defaultColors()
{
    // Keys are plain strings compared letter by letter, so the spelling inputLblCollor is part of
    // the name and has to match wherever the colour is asked for.
    return {
        { QStringLiteral("ToolpathZMovement"), QStringLiteral("#ff0000") },
        { QStringLiteral("VisualizerBackground"), QStringLiteral("#31363b") },
        { QStringLiteral("ToolpathHighlight"), QStringLiteral("#9182e6") },
        { QStringLiteral("ToolpathStart"), QStringLiteral("#ff0000") },
        { QStringLiteral("ToolpathEnd"), QStringLiteral("#00ff00") },
        { QStringLiteral("VisualizerText"), QStringLiteral("#ffffff") },
        { QStringLiteral("MillingCutterColor"), QStringLiteral("#ffaa00") },
        { QStringLiteral("LaserColor"), QStringLiteral("#00aa00") },
        { QStringLiteral("TanBladeColor"), QStringLiteral("#aa007f") },
        { QStringLiteral("LaserBeamColor"), QStringLiteral("#ffff00") },
        { QStringLiteral("PlasmaTorchOffColor"), QStringLiteral("#007bff") },
        { QStringLiteral("PlasmaTorchOnColor"), QStringLiteral("#ffff00") },
        { QStringLiteral("Bounds"), QStringLiteral("#d1d1d1") },
        { QStringLiteral("WorkpieceBounds"), QStringLiteral("#aa55ff") },
        { QStringLiteral("ToolpathDrawn"), QStringLiteral("#00ffff") },
        { QStringLiteral("ToolpathNormal"), QStringLiteral("#c3c3c3") },
        { QStringLiteral("GCodeGrid"), QStringLiteral("#00ff00") },
        { QStringLiteral("HeightmapPointBase"), QStringLiteral("#ffff00") },
        { QStringLiteral("HeightmapMeasuredPoint"), QStringLiteral("#0000ff") },
        { QStringLiteral("HeightmapSelectedPoint"), QStringLiteral("#00ff00") },
        { QStringLiteral("HeightmapExcludedPoint"), QStringLiteral("#ff0000") },
        { QStringLiteral("inputLblCollor"), QStringLiteral("#0000ff") },
        { QStringLiteral("outputLblCollor"), QStringLiteral("#ff0000") },
    };
}

void MainSettings::load()
{
    Settings file(fileName());
    SettingsStorage *storage = &file;

    // The syslog keys live in a group. It has to be closed before the next bind, or the remaining
    // keys would be looked up inside Syslog too.
    storage->beginGroup(QStringLiteral("Syslog"));
    CNC_BIND(storage, syslogEnable);
    CNC_BIND(storage, syslogMaxSize);
    CNC_BIND(storage, syslogSeverity);
    storage->endGroup();

    // From here on the macro uses keys outside the group, under the member's exact name. Renaming
    // a member, even to correct its spelling as in toolMIllAngle, changes its key, and a value
    // stored under the old name is no longer found.
    CNC_BIND(storage, connProtocol);
    CNC_BIND(storage, port);
    CNC_BIND(storage, baud);
    CNC_BIND(storage, tcpIP);
    CNC_BIND(storage, tcpPort);
    CNC_BIND(storage, advancedMode);
    CNC_BIND(storage, gamepadControlWhenCollapsed);
    CNC_BIND(storage, allowWorkZeroChangeOnHold);
    CNC_BIND(storage, moveOnHoldStep);
    CNC_BIND(storage, autoLine);
    CNC_BIND(storage, gCodeSequentialMode);
    CNC_BIND(storage, gCodeCheckLimitsBeforeStart);
    CNC_BIND(storage, showGcodeResult);
    CNC_BIND(storage, gcodePauseBeforeNextTask);
    CNC_BIND(storage, radiusCompensation);
    CNC_BIND(storage, macrosBeforeTaskStart);
    CNC_BIND(storage, macrosAfterTaskComplete);
    CNC_BIND(storage, macroBefore);
    CNC_BIND(storage, macroAfter);
    CNC_BIND(storage, queryStateTime);
    CNC_BIND(storage, units);
    CNC_BIND(storage, machineType);
    CNC_BIND(storage, machineFunction);
    CNC_BIND(storage, latheSpindleType);
    CNC_BIND(storage, latheRotaryAxis);
    CNC_BIND(storage, latheTailstockAxis);
    CNC_BIND(storage, latheCutterOppositeSide);
    CNC_BIND(storage, linearAAxisType);
    CNC_BIND(storage, linearDistanceAFromZAxis);
    CNC_BIND(storage, aAxisType);
    CNC_BIND(storage, bAxisType);
    CNC_BIND(storage, cAxisType);
    CNC_BIND(storage, rotationHeightAxisA);
    CNC_BIND(storage, rotationLengthAxisA);
    CNC_BIND(storage, manualToolChangePositionX);
    CNC_BIND(storage, manualToolChangePositionY);
    CNC_BIND(storage, manualToolChangePositionZ);
    CNC_BIND(storage, setSpindleRpmLimits);
    CNC_BIND(storage, setLaserPowerLimits);
    CNC_BIND(storage, spindleSpeedMin);
    CNC_BIND(storage, spindleSpeedMax);
    CNC_BIND(storage, laserPowerMin);
    CNC_BIND(storage, laserPowerMax);
    CNC_BIND(storage, probeSearchRate);
    CNC_BIND(storage, probeSearchDistance);
    CNC_BIND(storage, probePulloffDistance);
    CNC_BIND(storage, probeLocateRate);
    CNC_BIND(storage, probePlateThickness);
    CNC_BIND(storage, probeFixedPositionXY);
    CNC_BIND(storage, probeMachinePositionX);
    CNC_BIND(storage, probeMachinePositionY);
    CNC_BIND(storage, probeStartPositionZ);
    CNC_BIND(storage, useProbeMacro);
    CNC_BIND(storage, probeMacro);
    CNC_BIND(storage, safePositionCommand);
    CNC_BIND(storage, safePositionLatheCommand);
    CNC_BIND(storage, axisReturnCommand);
    CNC_BIND(storage, axisReturnLatheCommand);
    // The former defaults had no feed, and a controller refuses a jog
    // without one; lines the operator wrote stay as written.
    for (const auto &[attribute, formerDefault] :
        { std::pair { &axisReturnCommand, QStringLiteral("$J=G21G90X0Y0") },
            std::pair { &axisReturnLatheCommand, QStringLiteral("$J=G21G90X0Z0") } }) {
        // Runs after both binds, because only then do the attributes hold the file's text. The
        // match is exact: "$J=G21G90X0Y0" is reset, while "$J=G21G90X0Y0F500" stays. The pairs
        // carry pointers so that the members themselves are changed.
        if (attribute->value() == formerDefault)
            attribute->reset();
    }
    CNC_BIND(storage, useHomePositionLimits);
    CNC_BIND(storage, useToolHeightLimit);
    CNC_BIND(storage, safePositionOnGcodeAbort);
    CNC_BIND(storage, confirmZeroWork);
    CNC_BIND(storage, heightmapProbingFeed);
    CNC_BIND(storage, arcLength);
    CNC_BIND(storage, arcDegree);
    CNC_BIND(storage, arcDegreeMode);
    CNC_BIND(storage, fps);
    CNC_BIND(storage, lineWidth);
    CNC_BIND(storage, useDeprecatedGLWidget);
    CNC_BIND(storage, antialiasing);
    CNC_BIND(storage, msaa);
    CNC_BIND(storage, vsync);
    CNC_BIND(storage, zBuffer);
    CNC_BIND(storage, simplify);
    CNC_BIND(storage, showG0Path);
    CNC_BIND(storage, showWorkpieceBounds);
    CNC_BIND(storage, showLatheRotaryPath);
    CNC_BIND(storage, simplifyPrecision);
    CNC_BIND(storage, grayscaleSegments);
    CNC_BIND(storage, grayscaleSCode);
    CNC_BIND(storage, drawModeVectors);
    CNC_BIND(storage, axesSizeRelative);
    CNC_BIND(storage, axesLengthAbsolute);
    CNC_BIND(storage, axesLengthRelative);
    CNC_BIND(storage, axesFontSizeRelative);
    CNC_BIND(storage, axesFontHeightAbsolute);
    CNC_BIND(storage, axesFontHeightRelative);
    CNC_BIND(storage, axesFontFamily);
    CNC_BIND(storage, axesAxisASizeAuto);
    CNC_BIND(storage, millType);
    CNC_BIND(storage, toolMIllAngle);
    CNC_BIND(storage, toolMillDiameter);
    CNC_BIND(storage, toolMillLength);
    CNC_BIND(storage, toolLaserSize);
    CNC_BIND(storage, toolTangBladeSize);
    CNC_BIND(storage, toolPlasmaSize);
    CNC_BIND(storage, showProgramCommands);
    CNC_BIND(storage, showUICommands);
    CNC_BIND(storage, autoCompletion);
    CNC_BIND(storage, panelUserCommandsVisible);
    CNC_BIND(storage, panelHeightmapVisible);
    CNC_BIND(storage, panelOverridingVisible);
    CNC_BIND(storage, panelJogVisible);
    CNC_BIND(storage, panelRevolvingAxisVisible);
    CNC_BIND(storage, panelMacrosVisible);
    CNC_BIND(storage, panelCoordSystemsVisible);
    CNC_BIND(storage, panelJogButtons);
    CNC_BIND(storage, panelProbeVisible);
    CNC_BIND(storage, jogDiagonalButtonsVisible);
    CNC_BIND(storage, jogLatheSeparateXZStepFeed);
    CNC_BIND(storage, theme);
    CNC_BIND(storage, fontSize);
    CNC_BIND(storage, fontSizeCoordinates);
    CNC_BIND(storage, fontFamily);
    CNC_BIND(storage, Colors);
    CNC_BIND(storage, keyboardControl);
    CNC_BIND(storage, gantryShowAxis);
    CNC_BIND(storage, latheShowAxis);
    CNC_BIND(storage, moveBordersOnSafeHeight);
    CNC_BIND(storage, moveBordersFeedRate);

    // Bound by hand because the key differs from the member's name; the macro would use
    // recentFileList.
    recentFileList.bind(storage, QStringLiteral("recentFiles"));
    CNC_BIND(storage, recentHeightmaps);
    CNC_BIND(storage, lastFolder);
    CNC_BIND(storage, taskLastExtension);
    CNC_BIND(storage, originalGrbl100Value);
    CNC_BIND(storage, originalGrbl101Value);
    CNC_BIND(storage, WindowGeometry);

    // Has to come before load returns, while the local file object behind the pointer still
    // exists.
    bindKeys(storage);
}

void MainSettings::save()
{
    // Must precede the write, which stores the attributes' values. With no current source,
    // WindowGeometry keeps the value it already has.
    if (const WindowGeometrySource *source = WindowGeometrySource::current())
        WindowGeometry.setValue(source->geometries());

    Settings file(fileName());
    // Removes keys that no longer belong to an attribute. The old contents are gone after this, so
    // the save that follows has to write the complete set.
    file.clear();
    SettingsAttributeStorage::save(&file);
}

bool MainSettings::isLathe() const { return machineType.value() == machine::Lathe; }

int MainSettings::showAxis() const
{
    return isLathe() ? latheShowAxis.value() : gantryShowAxis.value();
}

// A name not in the map gives an empty string; defaultColors is not consulted here.
QString MainSettings::colour(const QString &name) const { return Colors.value().value(name); }

SettingsAttribute<QString> &MainSettings::ofKind(
    int kind, SettingsAttribute<QString> &gantry, SettingsAttribute<QString> &lathe)
{
    // CurrentKind is replaced by the configured machine type, so its value must differ from those
    // of the real types, and LatheKind must equal machine::Lathe for this to agree with isLathe.
    // Anything but LatheKind selects the gantry. A reference comes back, so callers read and write
    // the attribute itself.
    if (kind == CurrentKind)
        kind = machineType.value();
    return kind == LatheKind ? lathe : gantry;
}

SettingsAttribute<QString> &MainSettings::axisReturnCommandAttribute(int kind)
{
    return ofKind(kind, axisReturnCommand, axisReturnLatheCommand);
}

void MainSettings::setAxisReturnCommand(const QString &text)
{
    axisReturnCommandAttribute(CurrentKind).setValue(text);
}

SettingsAttribute<QString> &MainSettings::safePositionCommandAttribute(int kind)
{
    return ofKind(kind, safePositionCommand, safePositionLatheCommand);
}

void MainSettings::setSafePositionCommand(const QString &text)
{
    safePositionCommandAttribute(CurrentKind).setValue(text);
}

QStringList MainSettings::safePositionCommands() const
{
    const QString &text
        = isLathe() ? safePositionLatheCommand.value() : safePositionCommand.value();
    // Empty parts are kept, so a closing semicolon adds an entry: "G0Z5; G0X0Y0;" gives "G0Z5",
    // "G0X0Y0" and "". An empty text gives one empty entry, not an empty list.
    QStringList commands = text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (QString &command : commands)
        command = command.trimmed();
    return commands;
}

QStringList MainSettings::safePositionCommandsOnAbort() const
{
    return safePositionOnGcodeAbort.value() ? safePositionCommands() : QStringList();
}

double MainSettings::arcSegmentValue() const
{
    // The number is an angle or a length depending on arcDegreeMode, so a caller must look at the
    // mode as well.
    return arcDegreeMode.value() ? arcDegree.value() : arcLength.value();
}

bool MainSettings::isTangentialBlade() const { return aAxisType.value() == RotaryTanBlade; }

bool MainSettings::showsTangentialBladeAxis() const
{
    const int rotaryAxes = 8 | 16 | 32;
    // The mask is 56 and one matching bit is enough: for a tangential blade, a showAxis of 7 gives
    // 7 & 56 = 0, so false, while 15 gives 8, so true.
    return isTangentialBlade() && (showAxis() & rotaryAxes) != 0;
}

bool MainSettings::isPlasma() const { return machineFunction.value() == 1; }

const QVector3D &MainSettings::axisDirection(int rotaryAxisType)
{
    // Static, because the function returns a reference that must stay valid after the call.
    static const QVector3D byX(1, 0, 0);
    static const QVector3D byY(0, 1, 0);
    static const QVector3D byZ(0, 0, 1);
    switch (rotaryAxisType) {
    case RotaryByY:
        return byY;
    case RotaryByZ:
        return byZ;
    // Any type besides RotaryByY and RotaryByZ gives X, so an unexpected number from the file
    // still yields a unit vector.
    default:
        return byX;
    }
}

const QVector3D &MainSettings::rotaryAxisDirection() const
{
    return axisDirection(aAxisType.value());
}

QString MainSettings::lastFolderPath(const QString &fileName) const
{
    if (fileName.trimmed().isEmpty())
        return lastFolder.value();
    // The name is joined as given, with its blanks: folder "/work" and "part.nc" give
    // "/work/part.nc". QDir returns an absolute name unchanged, without the folder.
    return QDir(lastFolder.value()).filePath(fileName);
}
