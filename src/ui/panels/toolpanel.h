#pragma once

#include "services/mainproviderinheritable.h"

#include <QWidget>

// The working tool of the active executive node.
// Its controls come later; until then it offers the main view's hooks.
class ToolPanel : public QWidget, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit ToolPanel(QWidget *parent = nullptr);
    ~ToolPanel() override;
};
