#pragma once

#include "comboboxkey.h"

#include <QString>

class QFocusEvent;
class QKeyEvent;

// The editable box of a jog step or feed. Its value is the last good one: an
// item picked from the list, a text the program sets, or a typed text, which
// counts as typed (neither completed nor added to the list) on Return or
// when the field is left; Return gives the focus back to the window, as a
// pick does. A good value is a text the validator accepts whole
// (any text without a validator), or the special text (continuous jogging);
// anything else is refused, logged, and the last good value shown again.
// While keyboard control is on, the keys that jog go to the jog, never into
// the box.
class JogValueBox : public ComboBoxKey
{
    Q_OBJECT
public:
    explicit JogValueBox(QWidget *parent = nullptr);

    // The one text taken beside the validator's; none by default.
    void setSpecialText(const QString &text) { m_specialText = text; }

    const QString &value() const { return m_value; }
    // The value as a number, "," read as "."; 0 for the special text.
    double number() const;
    // Takes text when it is good, shows it and selects its item if it is
    // one; false, and the last good value kept, when it is not.
    bool setValue(const QString &text);

Q_SIGNALS:
    void valueChanged(const QString &value);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool isGood(const QString &text) const;
    void onTextChanged(const QString &text);
    // The text typed since the last value, if any, is taken or refused.
    void finishTyping();
    void showValue();

    QString m_value;
    QString m_specialText;
};
