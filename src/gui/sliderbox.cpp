/*
 * Keeps a spin box and a slider in step, the spin box holding the exact value and the slider that
 * value divided by the ratio. User input on either one is copied to the other and announced by
 * valueUserChanged(). Any change of the slider's value, by the user or by code, also starts the
 * debounce timer, whose timeout emits valueChanged(). The reported value goes to the slider's
 * indicator and decides whether the spin box is marked.
 */
#include "sliderbox.h"

#include "guihelpers.h"
#include "ui_sliderbox.h"
#include "wheelblocker.h"

#include <QKeyEvent>

namespace {

const QString differs = QStringLiteral("text-danger");
constexpr int debounceMs = 250;

} // namespace

SliderBox::SliderBox(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::SliderBox>())
{
    // The on_... slots are connected in here by their names, so renaming a slot or a child widget
    // in the form breaks the connection.
    m_ui->setupUi(this);
    // The value is the one in force until the typing ends: on Return, or as
    // the field is left.
    m_ui->txtValue->setKeyboardTracking(false);
    m_ui->txtValue->installEventFilter(this);
    m_ui->chkTitle->hide();
    setCheckable(true);
    setRatio(1);
    setMinimum(0);
    setMaximum(100000);
    setValue(0);
    setCurrentValue(0);
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        // The timer repeats by default; stopping it here makes one signal of each burst.
        m_debounce.stop();
        Q_EMIT valueChanged();
    });
    m_debounce.setInterval(debounceMs);
}

SliderBox::~SliderBox() = default;

int SliderBox::value() const { return m_ui->txtValue->value(); }

void SliderBox::setValue(int value)
{
    m_ui->txtValue->setValue(value);
    // Integer division drops the remainder: at a ratio of 100, a value of 250 puts the slider at
    // 2. The spin box keeps 250, because a slider change made by code is not written back to it.
    m_ui->sliValue->setValue(value / m_ratio);
}

void SliderBox::setCurrentValue(int value)
{
    m_currentValue = value;
    m_ui->sliValue->setIndicatorValue(value / m_ratio);
    // Compared in value units, so a difference too small to move the indicator still marks the
    // field.
    if (value != m_ui->txtValue->value() && m_ui->chkTitle->isChecked())
        addStyleClass(m_ui->txtValue, differs);
    else
        removeStyleClass(m_ui->txtValue, differs);
}

int SliderBox::sliderPosition() const { return m_ui->sliValue->sliderPosition(); }

void SliderBox::setSliderPosition(int position) { m_ui->sliValue->setSliderPosition(position); }

void SliderBox::setCheckable(bool checkable)
{
    m_checkable = checkable;
    m_ui->chkTitle->setVisible(checkable);
    m_ui->lblTitle->setVisible(!checkable);
}

bool SliderBox::isChecked() const { return m_ui->chkTitle->isChecked(); }

void SliderBox::setChecked(bool checked) { m_ui->chkTitle->setChecked(checked); }

void SliderBox::setRatio(int ratio)
{
    // A range and position already set are not rescaled here.
    m_ratio = ratio;
    m_ui->sliValue->setToolTipFactor(ratio);
}

void SliderBox::setMinimum(int minimum)
{
    m_minimum = minimum;
    m_ui->txtValue->setMinimum(minimum);
    m_ui->sliValue->setMinimum(minimum / m_ratio);
}

void SliderBox::setMaximum(int maximum)
{
    m_maximum = maximum;
    m_ui->txtValue->setMaximum(maximum);
    m_ui->sliValue->setMaximum(maximum / m_ratio);
}

QString SliderBox::suffix() const { return m_ui->txtValue->suffix(); }

void SliderBox::setSuffix(const QString &suffix) { m_ui->txtValue->setSuffix(suffix); }

QString SliderBox::title() const { return m_ui->chkTitle->text(); }

void SliderBox::setTitle(const QString &title)
{
    m_ui->chkTitle->setText(title);
    m_ui->lblTitle->setText(title);
}

void SliderBox::setTitleToolTip(const QString &toolTip) { m_ui->chkTitle->setToolTip(toolTip); }

void SliderBox::disableWheel() { WheelBlocker::make({ m_ui->txtValue, m_ui->sliValue }); }

bool SliderBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_ui->txtValue || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Escape) {
        // What was typed goes; the value in force shows again.
        m_ui->txtValue->setValue(m_ui->txtValue->value());
        return true;
    }
    // Giving the focus away makes the spin box finish its editing, which leads to
    // on_txtValue_editingFinished(). The key is consumed so that the spin box does not handle the
    // same Return too.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_ui->txtValue->hasFocus()) {
        // Left, the field takes the value, and the keys that follow are the
        // window's again, as after a jog box's Return.
        window()->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

void SliderBox::on_txtValue_editingFinished()
{
    m_ui->sliValue->setValue(m_ui->txtValue->value() / m_ratio);
    Q_EMIT valueUserChanged();
}

void SliderBox::on_sliValue_actionTriggered(int)
{
    // At this signal the slider's position has moved but its value has not, so value() would still
    // give the old one.
    m_ui->txtValue->setValue(m_ui->sliValue->sliderPosition() * m_ratio);
    Q_EMIT valueUserChanged();
}

void SliderBox::on_sliValue_valueChanged(int)
{
    if (m_ui->chkTitle->isChecked())
        setStyleClass(m_ui->txtValue, differs);
    // Starting a running timer begins its wait anew: changes at 0, 100 and 200 ms give one signal
    // at 450 ms.
    m_debounce.start();
}

void SliderBox::on_chkTitle_toggled(bool checked) { Q_EMIT toggled(checked); }
