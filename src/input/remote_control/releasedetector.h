#pragma once

#include "akeysequencedetector.h"

namespace remote_control {

// Fires a sequence at the first release after a press, while the held keys
// are exactly that sequence; then waits for the next press. So a chord
// fires once, and releasing its other keys afterwards fires nothing.
class ReleaseDetector : public AKeySequenceDetector
{
    Q_OBJECT
public:
    explicit ReleaseDetector(QObject *parent = nullptr);

    bool isArmed() const { return m_armed; }

    void keyPressed(int key) override;
    void keyReleased(int key) override;
    // Disarmed too: releases of keys pressed before fire nothing.
    void reset() override;

private:
    bool m_armed = true;
};

} // namespace remote_control
