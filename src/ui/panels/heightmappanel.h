#pragma once

#include "services/mainproviderinheritable.h"

#include <QWidget>

class HeightMapDataWidget;

// The height map of the program: create, load, edit and use.
// Its controls come later; until then it offers the main view's hooks.
class HeightmapPanel : public QWidget, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit HeightmapPanel(QWidget *parent = nullptr);
    ~HeightmapPanel() override;

    void updateControls() { }
    void applySettings() { }
    void setHeightMapDataWidget(HeightMapDataWidget *widget) { Q_UNUSED(widget) }

Q_SIGNALS:
    void createNewFile();
};
