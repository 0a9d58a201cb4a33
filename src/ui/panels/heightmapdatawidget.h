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
};
