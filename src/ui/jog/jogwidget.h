#pragma once

#include "services/mainproviderinheritable.h"

#include <QWidget>

// The jog panel. Its controls come later; for now it offers the main view's
// hooks and marks whether the keyboard drives the machine.
class JogWidget : public QWidget, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit JogWidget(QWidget *parent = nullptr);
    ~JogWidget() override;

    void updateState() { }
    void applySettings() { }
    // The dynamic property "overrided" follows whether hot keys are on, for
    // the style sheet.
    void updateKeyboardControlMark();
    void updateHotkeyIndication() { updateKeyboardControlMark(); }
};
