/*
 * Ties most of the remembered states to their keys in a storage and keeps the two lists of recent
 * files short. bindKeys hands each attribute the storage and a key made from the member's own
 * name. The recent lists are read by recentFiles and changed through pushRecent, which works on a
 * copy and writes the whole list back at the end.
 */
#include "mainstates.h"

#include <QDir>

// The member's name is its key.
#define CNC_BIND(storage, member) member.bind(storage, QStringLiteral(#member))

// The base storage is built before the members, so each attribute receives a pointer to a base
// that already exists.
MainStates::MainStates() = default;

// The attributes are destroyed before the base storage they were given a pointer to.
MainStates::~MainStates() = default;

QString MainStates::homeFolder() { return QDir::homePath(); }

// Passes bare names and opens no group itself. A state added to the class needs a line here too,
// unless MainSettings::load binds it.
void MainStates::bindKeys(SettingsStorage *storage)
{
    // The macro turns the member's name into its key, so renaming a member also changes the key it
    // is kept under.
    CNC_BIND(storage, executorActiveOffset);
    CNC_BIND(storage, consoleMinHeight);
    CNC_BIND(storage, autoScroll);
    CNC_BIND(storage, feedOverride);
    CNC_BIND(storage, feedOverrideValue);
    CNC_BIND(storage, rapidOverride);
    CNC_BIND(storage, rapidOverrideValue);
    CNC_BIND(storage, spindleOverride);
    CNC_BIND(storage, spindleOverrideValue);
    CNC_BIND(storage, thcRateOverride);
    CNC_BIND(storage, thcRateValue);
    CNC_BIND(storage, thcMinFeedRateOverride);
    CNC_BIND(storage, thcMinFeedRateValue);
    CNC_BIND(storage, thcMinHeightOverride);
    CNC_BIND(storage, thcMinHeightValue);
    CNC_BIND(storage, thcMaxHeightOverride);
    CNC_BIND(storage, thcMaxHeightValue);
    CNC_BIND(storage, splitProgram);
    CNC_BIND(storage, splitConsole);
    CNC_BIND(storage, splitGamepad);
    CNC_BIND(storage, splitVertical);
    CNC_BIND(storage, heightmapBorderX);
    CNC_BIND(storage, heightmapBorderY);
    CNC_BIND(storage, heightmapBorderWidth);
    CNC_BIND(storage, heightmapBorderHeight);
    CNC_BIND(storage, heightmapBorderShow);
    CNC_BIND(storage, heightmapGridX);
    CNC_BIND(storage, heightmapGridY);
    CNC_BIND(storage, heightmapGridZTop);
    CNC_BIND(storage, heightmapGridZBottom);
    CNC_BIND(storage, heightmapGridShow);
    CNC_BIND(storage, heightmapCoordType);
    CNC_BIND(storage, heightmapRefPointX);
    CNC_BIND(storage, heightmapRefPointY);
    CNC_BIND(storage, heightmapInterpolationStepX);
    CNC_BIND(storage, heightmapInterpolationStepY);
    CNC_BIND(storage, heightmapInterpolationType);
    CNC_BIND(storage, heightmapInterpolationShow);
    CNC_BIND(storage, header);
    CNC_BIND(storage, perspective);
    CNC_BIND(storage, userCommandsPanel);
    CNC_BIND(storage, heightmapPanel);
    CNC_BIND(storage, feedPanel);
    CNC_BIND(storage, revolvingAxisPanel);
    CNC_BIND(storage, panelConsoleVisible);
    CNC_BIND(storage, panelLeftVisible);
    CNC_BIND(storage, visualization);
    CNC_BIND(storage, revolvingAxisValue);
    CNC_BIND(storage, revolvingAxisWorkpieceDiameter);
    CNC_BIND(storage, revolvingAxisReductionGear);
    CNC_BIND(storage, revolvingAxisMicrostepResolution);
    CNC_BIND(storage, revolvingAxisActivate);
    CNC_BIND(storage, recentCommands);
    CNC_BIND(storage, jogPanel);
    CNC_BIND(storage, jogSteps);
    CNC_BIND(storage, jogStepsRotary);
    CNC_BIND(storage, jogStepXYZ);
    CNC_BIND(storage, jogStepX);
    CNC_BIND(storage, jogStepY);
    CNC_BIND(storage, jogStepZ);
    CNC_BIND(storage, jogStepA);
    CNC_BIND(storage, jogStepB);
    CNC_BIND(storage, jogStepC);
    CNC_BIND(storage, jogFeeds);
    CNC_BIND(storage, jogFeedsRotary);
    CNC_BIND(storage, jogFeedXY);
    CNC_BIND(storage, jogFeedX);
    CNC_BIND(storage, jogFeedY);
    CNC_BIND(storage, jogFeedZ);
    CNC_BIND(storage, jogFeedA);
    CNC_BIND(storage, jogFeedB);
    CNC_BIND(storage, jogFeedC);
    CNC_BIND(storage, spindleSpeed);
    CNC_BIND(storage, laserPower);
    CNC_BIND(storage, spindlePanel);
    CNC_BIND(storage, coordinatesWork);
    CNC_BIND(storage, lastFolderGrbl);
    CNC_BIND(storage, lastFolderCreateBackup);
    CNC_BIND(storage, lastFolderBaseBackup);
    CNC_BIND(storage, lastFolderRestoreBackup);
    CNC_BIND(storage, remoteControlDevice);
    CNC_BIND(storage, gamepadDevice);
    CNC_BIND(storage, taskList);
}

QStringList MainStates::recentFiles(bool heightmaps) const
{
    // The list is returned by value, so a caller that edits the result leaves the state as it was.
    return heightmaps ? recentHeightmaps.value() : recentFileList.value();
}

void MainStates::addRecentFile(const QString &fileName) { pushRecent(recentFileList, fileName); }

void MainStates::addRecentHeightmap(const QString &fileName)
{
    pushRecent(recentHeightmaps, fileName);
}

void MainStates::pushRecent(SettingsAttribute<QStringList> &list, const QString &entry)
{
    QStringList entries = list.value();
    // Removing before appending keeps an entry from standing twice: a, b, c, d, e with b pushed
    // becomes a, c, d, e, b. The match is exact and case-sensitive, so two spellings of one path
    // are two entries.
    entries.removeAll(entry);
    entries.append(entry);
    // The newest entry is last, so the first is the oldest. With a to e stored, pushing f gives b
    // to f. Of eight loaded entries, a new one leaves eight and a repeated one leaves seven.
    if (entries.size() > maxRecentFiles)
        entries.removeFirst();
    list.setValue(entries);
}
