/*
 * Declares the remembered states as typed attributes, each built with a pointer to the storage
 * and, where one is given, a default. They hold these defaults until a stored value is loaded, and
 * are then read and changed through the attributes themselves. The recent lists are the exception:
 * they have helper methods that keep order and length. Since position in the child list matters,
 * the order of declaration is part of how the class works, and moving a member moves it in every
 * walk over the children.
 */
#pragma once

#include "settingsattribute.h"

#include <QByteArray>
#include <QMap>
#include <QStringList>

// What the interface remembers between runs outside the settings dialog. The
// members are the first children of the settings storage, in this order:
// saving, reset, assign and equality walk them by position. Each member is
// named by its key in "settings.ini", except recentFileList ("recentFiles"),
// whose key names the accessor.
class MainStates : public SettingsAttributeStorage
{
public:
    using Geometries = QMap<QString, QByteArray>;

    MainStates();
    ~MainStates() override;

    // Binds, at the top level, the states that MainSettings::load leaves.
    void bindKeys(SettingsStorage *storage);

    // The height-map list when heightmaps, else the program list.
    QStringList recentFiles(bool heightmaps) const;
    // Pushing a file that is already listed makes it the newest instead of adding it again.
    void addRecentFile(const QString &fileName);
    void addRecentHeightmap(const QString &fileName);
    // Moves or appends the entry to the end and drops the oldest entry once
    // when the list grew past five, so a list loaded longer shrinks by one.
    static void pushRecent(SettingsAttribute<QStringList> &list, const QString &entry);

    // Compared after the new entry is appended, so a list of exactly five is left whole.
    static constexpr int maxRecentFiles = 5;

    SettingsAttribute<int> executorActiveOffset { this, 0 };
    // Oldest first, newest last. The member cannot share the name of its key, because the accessor
    // already uses it. This state and the next six, down to WindowGeometry, are not bound in
    // bindKeys but left to MainSettings::load.
    SettingsAttribute<QStringList> recentFileList { this };
    SettingsAttribute<QStringList> recentHeightmaps { this };
    // The default is worked out when the object is created, so it depends on the account the
    // program runs under.
    SettingsAttribute<QString> lastFolder { this, homeFolder() };
    SettingsAttribute<QString> taskLastExtension { this };
    SettingsAttribute<double> originalGrbl100Value { this, 0.0 };
    SettingsAttribute<double> originalGrbl101Value { this, 0.0 };
    // Holds one byte array per string key, so several geometries fit in a single attribute.
    SettingsAttribute<Geometries> WindowGeometry { this };
    SettingsAttribute<int> consoleMinHeight { this, 100 };
    SettingsAttribute<bool> autoScroll { this, false };
    // Each override is a pair, a switch and its value, kept under separate keys so that one can
    // change without the other. The switches start off.
    SettingsAttribute<bool> feedOverride { this, false };
    SettingsAttribute<int> feedOverrideValue { this, 100 };
    SettingsAttribute<bool> rapidOverride { this, false };
    SettingsAttribute<int> rapidOverrideValue { this, 100 };
    SettingsAttribute<bool> spindleOverride { this, false };
    SettingsAttribute<int> spindleOverrideValue { this, 100 };
    SettingsAttribute<bool> thcRateOverride { this, false };
    SettingsAttribute<int> thcRateValue { this, 50 };
    SettingsAttribute<bool> thcMinFeedRateOverride { this, false };
    SettingsAttribute<int> thcMinFeedRateValue { this, 0 };
    SettingsAttribute<bool> thcMinHeightOverride { this, false };
    // The height limits are fractional, unlike the whole-number rate values above, and start as
    // the range from -10 to 100.
    SettingsAttribute<double> thcMinHeightValue { this, -10.0 };
    SettingsAttribute<bool> thcMaxHeightOverride { this, false };
    SettingsAttribute<double> thcMaxHeightValue { this, 100.0 };
    // The split states are raw bytes; nothing in this class reads or checks their content.
    SettingsAttribute<QByteArray> splitProgram { this };
    SettingsAttribute<QByteArray> splitConsole { this };
    SettingsAttribute<QByteArray> splitGamepad { this };
    SettingsAttribute<QByteArray> splitVertical { this };
    // By default the border is a 1 by 1 area with its origin at 0, 0.
    SettingsAttribute<double> heightmapBorderX { this, 0.0 };
    SettingsAttribute<double> heightmapBorderY { this, 0.0 };
    SettingsAttribute<double> heightmapBorderWidth { this, 1.0 };
    SettingsAttribute<double> heightmapBorderHeight { this, 1.0 };
    SettingsAttribute<bool> heightmapBorderShow { this, false };
    SettingsAttribute<double> heightmapGridX { this, 1.0 };
    SettingsAttribute<double> heightmapGridY { this, 1.0 };
    // Top and bottom are separate values, 1 and -1 by default, and nothing here enforces that the
    // top stays above the bottom.
    SettingsAttribute<double> heightmapGridZTop { this, 1.0 };
    SettingsAttribute<double> heightmapGridZBottom { this, -1.0 };
    SettingsAttribute<bool> heightmapGridShow { this, false };
    // A bare number: this class neither names nor limits its values. The same holds for
    // heightmapInterpolationType.
    SettingsAttribute<int> heightmapCoordType { this, 0 };
    SettingsAttribute<double> heightmapRefPointX { this, 0.0 };
    SettingsAttribute<double> heightmapRefPointY { this, 0.0 };
    SettingsAttribute<double> heightmapInterpolationStepX { this, 1.0 };
    SettingsAttribute<double> heightmapInterpolationStepY { this, 1.0 };
    SettingsAttribute<int> heightmapInterpolationType { this, 0 };
    SettingsAttribute<bool> heightmapInterpolationShow { this, false };
    SettingsAttribute<QByteArray> header { this };
    SettingsAttribute<bool> perspective { this, true };
    SettingsAttribute<bool> userCommandsPanel { this, true };
    SettingsAttribute<bool> heightmapPanel { this, true };
    SettingsAttribute<bool> feedPanel { this, true };
    SettingsAttribute<bool> revolvingAxisPanel { this, true };
    SettingsAttribute<bool> panelConsoleVisible { this, false };
    SettingsAttribute<bool> panelLeftVisible { this, true };
    SettingsAttribute<bool> visualization { this, true };
    // The revolving axis inputs are kept as text, even the numeric ones such as "400", so whoever
    // calculates with them has to convert them and deal with text that is not a number.
    SettingsAttribute<QString> revolvingAxisValue { this, QStringLiteral("Y") };
    SettingsAttribute<QString> revolvingAxisWorkpieceDiameter { this, QStringLiteral("1") };
    SettingsAttribute<QString> revolvingAxisReductionGear { this, QStringLiteral("0") };
    SettingsAttribute<QString> revolvingAxisMicrostepResolution { this, QStringLiteral("400") };
    SettingsAttribute<bool> revolvingAxisActivate { this, false };
    SettingsAttribute<QStringList> recentCommands { this };
    SettingsAttribute<bool> jogPanel { this, true };
    // The choices are text because "~" is not a number; code that converts a step must handle that
    // entry first.
    SettingsAttribute<QStringList> jogSteps { this,
        { QStringLiteral("~"), QStringLiteral("0.01"), QStringLiteral("0.1"), QStringLiteral("1"),
            QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("100") } };
    // A separate list for rotary steps, which also begins with "~" and ends at 360.
    SettingsAttribute<QStringList> jogStepsRotary { this,
        { QStringLiteral("~"), QStringLiteral("0.1"), QStringLiteral("1"), QStringLiteral("10"),
            QStringLiteral("45"), QStringLiteral("90"), QStringLiteral("180"),
            QStringLiteral("360") } };
    // The chosen steps start at "~", the first entry of both step lists. The choice is stored as
    // text and not as an index, so editing a list does not shift it to another entry.
    SettingsAttribute<QString> jogStepXYZ { this, QStringLiteral("~") };
    SettingsAttribute<QString> jogStepX { this, QStringLiteral("~") };
    SettingsAttribute<QString> jogStepY { this, QStringLiteral("~") };
    SettingsAttribute<QString> jogStepZ { this, QStringLiteral("~") };
    SettingsAttribute<QString> jogStepA { this, QStringLiteral("~") };
    SettingsAttribute<QString> jogStepB { this, QStringLiteral("~") };
    SettingsAttribute<QString> jogStepC { this, QStringLiteral("~") };
    SettingsAttribute<QStringList> jogFeeds { this,
        { QStringLiteral("100"), QStringLiteral("500"), QStringLiteral("1000"),
            QStringLiteral("2000"), QStringLiteral("3000"), QStringLiteral("5000"),
            QStringLiteral("12000") } };
    // Each feed is twice the one before, from 360 up to 5760.
    SettingsAttribute<QStringList> jogFeedsRotary { this,
        { QStringLiteral("360"), QStringLiteral("720"), QStringLiteral("1440"),
            QStringLiteral("2880"), QStringLiteral("5760") } };
    // The chosen feeds are text like the lists: 12000 is the last entry of jogFeeds, and the 2000
    // for Z its fourth.
    SettingsAttribute<QString> jogFeedXY { this, QStringLiteral("12000") };
    SettingsAttribute<QString> jogFeedX { this, QStringLiteral("12000") };
    SettingsAttribute<QString> jogFeedY { this, QStringLiteral("12000") };
    SettingsAttribute<QString> jogFeedZ { this, QStringLiteral("2000") };
    SettingsAttribute<QString> jogFeedA { this, QStringLiteral("360") };
    SettingsAttribute<QString> jogFeedB { this, QStringLiteral("12000") };
    SettingsAttribute<QString> jogFeedC { this, QStringLiteral("12000") };
    SettingsAttribute<int> spindleSpeed { this, 100 };
    SettingsAttribute<int> laserPower { this, 100 };
    SettingsAttribute<bool> spindlePanel { this, true };
    SettingsAttribute<bool> coordinatesWork { this, false };
    // These four folders are remembered apart from lastFolder and from each other, though all
    // start at the home folder.
    SettingsAttribute<QString> lastFolderGrbl { this, homeFolder() };
    SettingsAttribute<QString> lastFolderCreateBackup { this, homeFolder() };
    SettingsAttribute<QString> lastFolderBaseBackup { this, homeFolder() };
    SettingsAttribute<QString> lastFolderRestoreBackup { this, homeFolder() };
    SettingsAttribute<QString> remoteControlDevice { this };
    SettingsAttribute<QString> gamepadDevice { this };
    SettingsAttribute<bool> taskList { this, true };

private:
    // Static, because the member initialisers above call it while the object is still being built.
    // They may use it before its declaration, since such initialisers are compiled as if the class
    // were complete.
    static QString homeFolder();
};
