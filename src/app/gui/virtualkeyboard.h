#pragma once

#include <QObject>

namespace software_keyboard {

// The on-screen keyboard of touch panels.
class VirtualKeyboard : public QObject
{
    Q_OBJECT
public:
    explicit VirtualKeyboard(QObject *parent = nullptr);
    ~VirtualKeyboard() override;

    // Selects Qt's virtual keyboard as the input method; before any Qt object
    // exists.
    static void prepareEnvironment();
};

} // namespace software_keyboard
