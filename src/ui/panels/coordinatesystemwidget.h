#pragma once

#include "services/mainproviderinheritable.h"

#include <QWidget>

// The buttons of the work coordinate systems.
// Its controls come later; until then it offers the main view's hooks.
class CoordinateSystemWidget : public QWidget, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit CoordinateSystemWidget(QWidget *parent = nullptr);
    ~CoordinateSystemWidget() override;

    void updateControls() { }
    void applySettings() { }
};
