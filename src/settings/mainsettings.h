#pragma once

#include "controller/machinetype.h"
#include "mainstates.h"

#include <QObject>

class QVector3D;

// Every application setting and, through MainStates, every remembered state,
// kept in "settings.ini" in the application directory. The settings follow
// the states in the child list, in this order; each member is named by its
// key. Loaded once when created; the file is rewritten only by save.
class MainSettings : public QObject, public MainStates
{
    Q_OBJECT

public:
    enum ConnectionType : int { Serial = 0, TCP = 1 };
    Q_ENUM(ConnectionType)
    enum RotaryAxisType : int {
        RotaryByX = 0,
        RotaryByY = 1,
        RotaryByZ = 2,
        RotaryTanBlade = 3,
        NoFunction = 4
    };
    Q_ENUM(RotaryAxisType)
    enum LinearTypeAxisA : int { DUP_Z_OFFSET_X = 0, DUP_Z_OFFSET_Y = 1 };
    Q_ENUM(LinearTypeAxisA)

    // Which of a gantry/lathe pair of settings: the gantry's, the lathe's or
    // that of the current machine kind.
    enum Kind : int { GantryKind = 0, LatheKind = 1, CurrentKind = 2 };

    MainSettings();
    ~MainSettings() override;

    // The attributes; the QObject's children stay reachable as QObject::children.
    using MainStates::children;

    // Constructed and loaded; owned by the caller.
    static MainSettings *create();
    // Constructed only: the defaults, bound to no key; owned by the caller.
    static MainSettings *defaults();

    void load();
    // Takes over the window geometry, then rewrites the whole file.
    void save();

    static QString fileName();
    static QMap<QString, QString> defaultColors();

    // The status poll's period in milliseconds: below 10 ms the polls would
    // flood the controller, above 10 s the station would not see it stop.
    static constexpr int shortestStatusPeriodMs = 10;
    static constexpr int longestStatusPeriodMs = 10000;
    static int statusPeriodWithinBounds(int ms);

    // Machine type 1 is a lathe, any other value a gantry.
    bool isLathe() const;
    int showAxis() const;
    // Empty for a name that is not in the map.
    QString colour(const QString &name) const;
    SettingsAttribute<QString> &axisReturnCommandAttribute(int kind);
    void setAxisReturnCommand(const QString &text);
    SettingsAttribute<QString> &safePositionCommandAttribute(int kind);
    void setSafePositionCommand(const QString &text);
    // The current kind's safe-position text split at ";", each part trimmed,
    // empty parts kept.
    QStringList safePositionCommands() const;
    QStringList safePositionCommandsOnAbort() const;
    double arcSegmentValue() const;
    bool isTangentialBlade() const;
    bool isNotTangentialBlade() const { return !isTangentialBlade(); }
    bool showsTangentialBladeAxis() const;
    // The name the 3D view knows it by.
    bool isTanBladeWithRotaryShown() const { return showsTangentialBladeAxis(); }
    bool isPlasma() const;
    static const QVector3D &axisDirection(int rotaryAxisType);
    const QVector3D &rotaryAxisDirection() const;
    // The name in the last folder; the last folder itself for a blank name.
    QString lastFolderPath(const QString &fileName) const;

    // Connection
    SettingsAttribute<ConnectionType> connProtocol { this, Serial };
    SettingsAttribute<QString> port { this, QStringLiteral("COM1") };
    SettingsAttribute<int> baud { this, 115200 };
    SettingsAttribute<QString> tcpIP { this };
    SettingsAttribute<int> tcpPort { this, 1030 };
    // Control
    SettingsAttribute<bool> advancedMode { this, false };
    SettingsAttribute<bool> gamepadControlWhenCollapsed { this, false };
    SettingsAttribute<bool> allowWorkZeroChangeOnHold { this, false };
    SettingsAttribute<QString> moveOnHoldStep { this, QStringLiteral("0.01") };
    // Sender
    SettingsAttribute<bool> autoLine { this, true };
    SettingsAttribute<bool> gCodeSequentialMode { this, false };
    SettingsAttribute<bool> gCodeCheckLimitsBeforeStart { this, true };
    SettingsAttribute<bool> showGcodeResult { this, true };
    SettingsAttribute<bool> gcodePauseBeforeNextTask { this, true };
    SettingsAttribute<bool> radiusCompensation { this, false };
    SettingsAttribute<bool> macrosBeforeTaskStart { this, false };
    SettingsAttribute<bool> macrosAfterTaskComplete { this, false };
    SettingsAttribute<QString> macroBefore { this };
    SettingsAttribute<QString> macroAfter { this };
    // Group "Syslog"
    SettingsAttribute<bool> syslogEnable { this, true };
    SettingsAttribute<int> syslogMaxSize { this, 50 };
    SettingsAttribute<int> syslogSeverity { this, 1 };
    // Machine, lathe and gantry
    // Held within the status period's bounds: a value outside is logged and
    // replaced by the nearer bound.
    SettingsAttribute<int> queryStateTime { this, 40 };
    SettingsAttribute<int> units { this, 0 };
    SettingsAttribute<machine::MachineType> machineType { this, machine::Gantry };
    SettingsAttribute<int> machineFunction { this, 0 };
    SettingsAttribute<machine::LatheSpindleType> latheSpindleType { this,
        machine::VariableFrequencyDrive };
    SettingsAttribute<QString> latheRotaryAxis { this, QStringLiteral("A") };
    SettingsAttribute<QString> latheTailstockAxis { this };
    SettingsAttribute<bool> latheCutterOppositeSide { this, false };
    SettingsAttribute<LinearTypeAxisA> linearAAxisType { this, DUP_Z_OFFSET_X };
    SettingsAttribute<double> linearDistanceAFromZAxis { this, 100.0 };
    SettingsAttribute<RotaryAxisType> aAxisType { this, RotaryByX };
    SettingsAttribute<RotaryAxisType> bAxisType { this, NoFunction };
    SettingsAttribute<RotaryAxisType> cAxisType { this, NoFunction };
    SettingsAttribute<double> rotationHeightAxisA { this, 65.0 };
    SettingsAttribute<double> rotationLengthAxisA { this, 200.0 };
    SettingsAttribute<double> manualToolChangePositionX { this, 0.0 };
    SettingsAttribute<double> manualToolChangePositionY { this, 0.0 };
    SettingsAttribute<double> manualToolChangePositionZ { this, 0.0 };
    // Spindle and laser limits
    SettingsAttribute<bool> setSpindleRpmLimits { this, false };
    SettingsAttribute<bool> setLaserPowerLimits { this, false };
    SettingsAttribute<int> spindleSpeedMin { this, 0 };
    SettingsAttribute<int> spindleSpeedMax { this, 24000 };
    SettingsAttribute<int> laserPowerMin { this, 0 };
    SettingsAttribute<int> laserPowerMax { this, 1000 };
    // Z probe
    SettingsAttribute<int> probeSearchRate { this, 150 };
    SettingsAttribute<double> probeSearchDistance { this, 50.0 };
    SettingsAttribute<double> probePulloffDistance { this, 0.7 };
    SettingsAttribute<int> probeLocateRate { this, 10 };
    SettingsAttribute<double> probePlateThickness { this, 19.35 };
    SettingsAttribute<bool> probeFixedPositionXY { this, false };
    SettingsAttribute<double> probeMachinePositionX { this, 0.0 };
    SettingsAttribute<double> probeMachinePositionY { this, 0.0 };
    SettingsAttribute<double> probeStartPositionZ { this, 0.0 };
    SettingsAttribute<bool> useProbeMacro { this, false };
    SettingsAttribute<QString> probeMacro { this };
    // Safe position and work zero
    SettingsAttribute<QString> safePositionCommand { this, QStringLiteral("G21G90;G53G0Z0") };
    SettingsAttribute<QString> safePositionLatheCommand { this, QStringLiteral("G21G90;G53G0X0") };
    SettingsAttribute<QString> axisReturnCommand { this, QStringLiteral("$J=G21G90X0Y0F3000") };
    SettingsAttribute<QString> axisReturnLatheCommand { this,
        QStringLiteral("$J=G21G90X0Z0F3000") };
    SettingsAttribute<bool> useHomePositionLimits { this, true };
    SettingsAttribute<bool> useToolHeightLimit { this, true };
    SettingsAttribute<bool> safePositionOnGcodeAbort { this, false };
    SettingsAttribute<bool> confirmZeroWork { this, false };
    // Height map and parser
    SettingsAttribute<int> heightmapProbingFeed { this, 50 };
    SettingsAttribute<double> arcLength { this, 0.0 };
    SettingsAttribute<double> arcDegree { this, 5.0 };
    SettingsAttribute<bool> arcDegreeMode { this, true };
    // Visualiser
    SettingsAttribute<int> fps { this, 60 };
    SettingsAttribute<double> lineWidth { this, 1.0 };
    SettingsAttribute<bool> useDeprecatedGLWidget { this, true };
    SettingsAttribute<bool> antialiasing { this, true };
    SettingsAttribute<bool> msaa { this, true };
    SettingsAttribute<bool> vsync { this, false };
    SettingsAttribute<bool> zBuffer { this, true };
    SettingsAttribute<bool> simplify { this, false };
    SettingsAttribute<bool> showG0Path { this, true };
    SettingsAttribute<bool> showWorkpieceBounds { this, false };
    SettingsAttribute<bool> showLatheRotaryPath { this, false };
    SettingsAttribute<double> simplifyPrecision { this, 5.0 };
    SettingsAttribute<bool> grayscaleSegments { this, true };
    SettingsAttribute<bool> grayscaleSCode { this, true };
    SettingsAttribute<bool> drawModeVectors { this, true };
    SettingsAttribute<bool> axesSizeRelative { this, false };
    SettingsAttribute<double> axesLengthAbsolute { this, 30.0 };
    SettingsAttribute<int> axesLengthRelative { this, 10 };
    SettingsAttribute<bool> axesFontSizeRelative { this, true };
    SettingsAttribute<int> axesFontHeightAbsolute { this, 12 };
    SettingsAttribute<int> axesFontHeightRelative { this, 30 };
    SettingsAttribute<QString> axesFontFamily { this, QStringLiteral("Verdana") };
    SettingsAttribute<bool> axesAxisASizeAuto { this, false };
    // Tool models of the visualiser
    SettingsAttribute<int> millType { this, 1 };
    SettingsAttribute<double> toolMIllAngle { this, 19.0 };
    SettingsAttribute<double> toolMillDiameter { this, 3.0 };
    SettingsAttribute<double> toolMillLength { this, 17.0 };
    SettingsAttribute<double> toolLaserSize { this, 10.0 };
    SettingsAttribute<double> toolTangBladeSize { this, 10.0 };
    SettingsAttribute<double> toolPlasmaSize { this, 10.0 };
    // Console and panels
    SettingsAttribute<bool> showProgramCommands { this, true };
    SettingsAttribute<bool> showUICommands { this, true };
    SettingsAttribute<bool> autoCompletion { this, true };
    SettingsAttribute<bool> panelUserCommandsVisible { this, true };
    SettingsAttribute<bool> panelHeightmapVisible { this, true };
    SettingsAttribute<bool> panelOverridingVisible { this, true };
    SettingsAttribute<bool> panelJogVisible { this, true };
    SettingsAttribute<bool> panelRevolvingAxisVisible { this, false };
    SettingsAttribute<bool> panelMacrosVisible { this, true };
    SettingsAttribute<bool> panelCoordSystemsVisible { this, false };
    SettingsAttribute<int> panelJogButtons { this, 0 };
    SettingsAttribute<bool> panelProbeVisible { this, false };
    SettingsAttribute<bool> jogDiagonalButtonsVisible { this, true };
    SettingsAttribute<bool> jogLatheSeparateXZStepFeed { this, false };
    // Appearance and the rest
    SettingsAttribute<QString> theme { this, QStringLiteral("Dark Teal") };
    SettingsAttribute<int> fontSize { this, 11 };
    SettingsAttribute<int> fontSizeCoordinates { this, 12 };
    SettingsAttribute<QString> fontFamily { this, QStringLiteral("Verdana") };
    SettingsAttribute<QMap<QString, QString>> Colors { this, defaultColors() };
    SettingsAttribute<bool> keyboardControl { this, false };
    SettingsAttribute<int> gantryShowAxis { this, 7 };
    SettingsAttribute<int> latheShowAxis { this, 5 };
    SettingsAttribute<bool> moveBordersOnSafeHeight { this, true };
    SettingsAttribute<int> moveBordersFeedRate { this, 0 };

private:
    SettingsAttribute<QString> &ofKind(
        int kind, SettingsAttribute<QString> &gantry, SettingsAttribute<QString> &lathe);
};
