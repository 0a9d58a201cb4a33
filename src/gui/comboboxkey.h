#pragma once

#include <QComboBox>

// A combo box that leaves the keyboard to the jog hot keys: while not
// editable it takes only Up, Down and ScrollLock, and once its list closes
// it gives the focus back to its window, so that no text cursor stays in it.
class ComboBoxKey : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBoxKey(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    // A choice made: the focus goes back to the window, so the keys that
    // follow jog.
    void returnFocusToWindow();

private:
    bool ignoresKey(const QKeyEvent *event) const;
};
