#pragma once

#include <QAbstractButton>
#include <QColor>

class QPropertyAnimation;

// A sliding on/off switch for one controller output. A click never changes
// its state: the owner acts on the click, and the switch follows when the new
// state comes back through updateState.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(int offset READ offset WRITE setOffset)

public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    ToggleSwitch(int id, QWidget *parent = nullptr);

    void setId(int id) { m_id = id; }
    int id() const { return m_id; }
    void setCheckedColor(const QColor &color);
    // The knob's left edge in pixels.
    int offset() const { return m_offset; }
    void setOffset(int offset);
    // Sets the state and slides the knob from wherever it is.
    void setCheckedAnimated(bool checked);
    void setUnchecked() { setCheckedAnimated(false); }
    // Takes the state when the id is this switch's: on with a text or keep,
    // the text shown on the track. False for another id.
    bool updateState(int id, const QString &text, bool keep);

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;

private:
    // Where the knob rests for the state.
    int knobOffset(bool checked) const;

    // Set before the first update by the owners of the one-argument form.
    int m_id = -1;
    int m_offset;
    QPropertyAnimation *m_animation;
    QColor m_checkedColor = Qt::gray;
    QColor m_uncheckedColor = Qt::gray;
    QString m_checkedText;
};
