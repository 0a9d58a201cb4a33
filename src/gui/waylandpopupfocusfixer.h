#pragma once

#include <QObject>

namespace software_keyboard {

// Under Wayland a hidden popup keeps the focus from the next one unless its
// platform window goes; this filter lets it go.
class WaylandPopupFocusFixer : public QObject
{
    Q_OBJECT
public:
    // Creates the one filter of the process on a Wayland platform only.
    static void install();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

} // namespace software_keyboard
