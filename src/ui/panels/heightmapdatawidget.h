#pragma once

#include "services/mainproviderinheritable.h"

#include <QWidget>

// The probe program's height-map table, shown in place of the program table
// in probe mode.
// Its controls come later; until then it offers the main view's hooks.
class HeightMapDataWidget : public QWidget, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit HeightMapDataWidget(QWidget *parent = nullptr);
    ~HeightMapDataWidget() override;

    void updateState() { }
    void applyProbeSettings() { }
    // Reads the file into the probe program's height map; a file that cannot
    // be read is reported here and leaves the map as it was.
    bool loadFile(const QString &fileName);
};
