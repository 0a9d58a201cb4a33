#pragma once

#include "comboboxkey.h"
#include "input/hotkey/joginput.h"

#include <QString>

class QFocusEvent;
class QKeyEvent;

// The editable box of a jog step or feed. Its value is the last good one: an
// item picked from the list, a text the program sets, or a typed text, which
// counts as typed (neither completed nor added to the list) on Return, when
// the field is left, or when something jogs; Return gives the focus back to
// the window, as a pick does, and Escape drops the typed text. One rule
// judges a typed and a stored text alike: a good value is a plain number
// within the box's range, whatever its places, or the special text
// (continuous jogging). No validator drops a key as it is typed, which would
// cut a text to its digits: anything else is refused whole, logged, and told
// in the box's tool tip, which pops up and keeps it until the operator takes
// a value; the last good value is shown again. While keyboard control is on,
// the keys that jog go to the jog, never into the box.
class JogValueBox : public ComboBoxKey, public hotkey::JogInput
{
    Q_OBJECT
public:
    explicit JogValueBox(QWidget *parent = nullptr);

    // Numbers from bottom to top are good.
    void setRange(double bottom, double top);
    // The one text taken beside the numbers; none by default.
    void setSpecialText(const QString &text) { m_specialText = text; }

    const QString &value() const { return m_value; }
    // The value as a number, "," read as "."; 0 for the special text.
    double number() const { return numberOf(m_value); }
    // The number of a good text; 0 for the special text and a text that is
    // no value.
    double numberOf(const QString &text) const;
    // Takes text when it is good, shows it and selects its item if it is
    // one; false, and the last good value kept, when it is not.
    bool setValue(const QString &text);
    // The item of the smallest number above 0; empty when there is none.
    QString finestItem() const;
    bool takeTyped(bool duringClick) override;

Q_SIGNALS:
    void valueChanged(const QString &value);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool isGood(const QString &text) const;
    // The operator's pick or typing: a good value ends a refusal shown.
    bool take(const QString &text);
    void onTextChanged(const QString &text);
    // The text typed since the last value, if any, is taken or refused;
    // false when refused.
    bool finishTyping();
    void showValue();
    void showRefusal(const QString &text);
    void popUpRefusal();

    QString m_value;
    QString m_specialText;
    double m_bottom = 0;
    double m_top = 0;
    // The box's own tool tip while a refusal stands in its place.
    QString m_plainToolTip;
    bool m_refused = false;
    bool m_showing = false;
    // A refusal now waits for the mouse button's release.
    bool m_duringClick = false;
};
