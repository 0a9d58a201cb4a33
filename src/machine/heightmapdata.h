#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class DoubleTable;
class HeightMapDrawSettings;
class ProbeSettings;
class SelectedPoints;

// One height map: the probe grid settings, the measured heights (NaN where a
// point was not measured), the points selected in its table and those left
// out of probing, and the ".map" file it was loaded from or saved to.
//
// The grid has gridY rows and gridX columns; it follows the probe settings on
// the turn of the event loop after they change.
class HeightMapData : public QObject
{
    Q_OBJECT

public:
    // Grid counts beyond this are taken as this many points.
    static constexpr int maximumGridPoints = 1000;

    // The points along one direction that a grid count of the probe settings
    // lays out: its whole part, at most maximumGridPoints, none for NaN.
    static int gridCount(double value);

    explicit HeightMapData(QObject *parent = nullptr);
    HeightMapData(const HeightMapData &other);
    HeightMapData &operator=(const HeightMapData &) = delete;
    ~HeightMapData() override;

    ProbeSettings &probeSettings();
    const ProbeSettings &probeSettings() const;
    HeightMapDrawSettings &drawSettings();
    const HeightMapDrawSettings &drawSettings() const;
    DoubleTable &grid();
    const DoubleTable &grid() const;
    SelectedPoints &selection();
    const SelectedPoints &selection() const;
    SelectedPoints &skippedPoints();
    const SelectedPoints &skippedPoints() const;

    QString fileName() const;
    bool isContentSaved() const;
    bool isUntitled() const;

    void setProbeSettings(const ProbeSettings &settings);
    // While locked, a change of the probe settings is undone on the turn it
    // would lay out the grid, and the grid stays as it is: a probe run stores
    // heights by the layout it started with.
    void setProbeSettingsLocked(bool locked);
    void setDrawSettings(const HeightMapDrawSettings &settings);
    // The cell must exist.
    void setValue(int row, int column, double height);
    // Skips (true) or includes again (false) the selected points.
    void setSelectedSkipped(bool skip);

    void newMap();
    void clear();
    // Empties every cell and both point sets; settings and name stay.
    void clearData();
    // Everything but the point sets; emits nothing of its own.
    HeightMapData &assign(const HeightMapData &other);
    void swap(HeightMapData &other);

    // Nothing on success, otherwise the error to show. A file that fails its
    // check changes nothing.
    std::optional<QString> loadFromFile(const QString &path);
    // False when the file could not be written; the old file, the name and
    // the saved state then stay as they were.
    bool saveToFile(const QString &path);
    QString toText() const;

    // Runs from the event loop after changes; public for measurements.
    void checkContentSaved();

Q_SIGNALS:
    void resetStart();
    void resetEnd();
    void dataChanged(int r, int c);
    void fileNameChanged();
    void contentSavedChanged();
    // A change of the probe settings was undone because they are locked.
    void probeSettingsChangeRefused();

private:
    class Impl;

    void onProbeSettingsChanged();
    void onDrawSettingsChanged();
    void scheduleContentSavedCheck();
    void resetTo(const QString &fileName);
    void setFileName(const QString &fileName);

    std::unique_ptr<Impl> d;
};
