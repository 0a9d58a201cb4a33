#pragma once

#include "services/mainproviderinheritable.h"

#include <QWidget>

// The tool change.
// Its controls come later; until then it offers the main view's hooks.
class ToolChangePanel : public QWidget, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit ToolChangePanel(QWidget *parent = nullptr);
    ~ToolChangePanel() override;

    void reloadSettings() { }
};
