#pragma once

#include <QTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class SliderBox;
}

// A titled value control: a check box or label, a spin box and a slider that
// also shows the value the controller reports, marking the spin box when the
// two differ. Set the ratio (value units per slider unit) before the range.
// A value typed into the spin box is taken on Return, which gives the focus
// back to the window, or as the field is left; Escape drops it.
class SliderBox : public QWidget
{
    Q_OBJECT
public:
    explicit SliderBox(QWidget *parent = nullptr);
    ~SliderBox() override;

    int value() const;
    void setValue(int value);
    int currentValue() const { return m_currentValue; }
    // The value the controller reports.
    void setCurrentValue(int value);
    int sliderPosition() const;
    void setSliderPosition(int position);
    bool isCheckable() const { return m_checkable; }
    void setCheckable(bool checkable);
    bool isChecked() const;
    void setChecked(bool checked);
    int ratio() const { return m_ratio; }
    // Never 0.
    void setRatio(int ratio);
    int minimum() const { return m_minimum; }
    void setMinimum(int minimum);
    int maximum() const { return m_maximum; }
    void setMaximum(int maximum);
    QString suffix() const;
    void setSuffix(const QString &suffix);
    QString title() const;
    void setTitle(const QString &title);
    void setTitleToolTip(const QString &toolTip);
    // Neither the spin box nor the slider reacts to the mouse wheel.
    void disableWheel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void valueUserChanged();
    // Once, a while after the last change of a burst.
    void valueChanged();
    void toggled(bool checked);

private Q_SLOTS:
    void on_txtValue_editingFinished();
    void on_sliValue_actionTriggered(int action);
    void on_sliValue_valueChanged(int value);
    void on_chkTitle_toggled(bool checked);

private:
    std::unique_ptr<Ui::SliderBox> m_ui;
    bool m_checkable = true;
    int m_ratio = 1;
    int m_currentValue = 0;
    int m_minimum = 0;
    int m_maximum = 100000;
    QTimer m_debounce;
};
