#pragma once

#include "services/mainproviderinheritable.h"

#include <QWidget>

// The torch height control.
// Its controls come later; until then it offers the main view's hooks.
class ThcPanel : public QWidget, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit ThcPanel(QWidget *parent = nullptr);
    ~ThcPanel() override;
};
