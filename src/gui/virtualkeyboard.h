#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>

class QQuickItem;
class QQuickWidget;

namespace software_keyboard {

// The on-screen keyboard of touch panels: Qt's virtual keyboard panel in a
// frameless popup window of its own that never takes the focus. It opens
// beside the focused input when the input method asks for it after a touch
// (never after a real mouse press) and closes when the operator touches
// anywhere else.
class VirtualKeyboard : public QObject
{
    Q_OBJECT
public:
    explicit VirtualKeyboard(QObject *parent = nullptr);
    ~VirtualKeyboard() override;

    // Selects Qt's virtual keyboard as the input method; before any Qt object
    // exists.
    static void prepareEnvironment();

    void show();
    void hide();
    // Follows the input method's visibility.
    void toggleKeyboard();
    // Places the window beside the focused input.
    void updatePosition();
    // A press on object outside the keyboard hides it on the next turn.
    void hideOnClick(QObject *object);

    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void updateSize();

private:
    void onStatusChanged();
    void watchShadowInput(QObject *root);
    void runShadowInputTimers();

    QPointer<QQuickWidget> m_window;
    QPointer<QObject> m_keyboard;
    QPointer<QObject> m_style;
    QPointer<QQuickItem> m_shadowInput;
    QList<QPointer<QObject>> m_pausedShadowTimers;
    QSize m_keyboardSize;
    bool m_lastPressByMouse = false;
};

} // namespace software_keyboard
