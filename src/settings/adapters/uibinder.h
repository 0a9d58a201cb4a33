#pragma once

#include "util/attribute.h"

#include <QByteArray>
#include <QString>
#include <QValidator>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

class QRadioButton;
class QTableWidgetItem;

namespace ui_binders {

// Shows a radio button checked or not. An auto-exclusive button cannot be
// unchecked by setChecked(false): the other button of its pair is checked
// instead, and a button without a partner is unchecked with its exclusivity
// off for that call, so that saving it next gives back false.
void setRadioChecked(QRadioButton *button, bool checked);

// Ties one widget property of a form to one setting. Passive: values move
// only when the owning settings adapter walks its binders, save taking the
// widget's value into the setting and load showing the setting's value.
class UIBinder
{
public:
    using Callback = std::function<void()>;

    UIBinder() = default;
    // A binder whose callables do all the work; either may be empty.
    UIBinder(Callback onSave, Callback onLoad)
        : m_onSave(std::move(onSave))
        , m_onLoad(std::move(onLoad))
    { }
    virtual ~UIBinder() = default;
    UIBinder(const UIBinder &) = delete;
    UIBinder &operator=(const UIBinder &) = delete;

    // Widget to setting.
    virtual void save() { }
    // Setting to widget.
    virtual void load() { }

    // Run by the adapter's walks right after save and load.
    const Callback &onSave() const { return m_onSave; }
    const Callback &onLoad() const { return m_onLoad; }

private:
    Callback m_onSave;
    Callback m_onLoad;
};

// How a binder reaches its setting. The default passes values through; a
// subclass may translate between what is stored and what the widget shows.
template <class T> class StorageFilter
{
public:
    // attribute is borrowed.
    explicit StorageFilter(BaseAttribute<T> *attribute)
        : m_attribute(attribute)
    { }
    virtual ~StorageFilter() = default;

    // An equal value is neither stored nor announced.
    virtual void set(const T &value) { m_attribute->setValue(value); }
    virtual const T &get() { return m_attribute->value(); }

    BaseAttribute<T> *attribute() const { return m_attribute; }

private:
    BaseAttribute<T> *m_attribute;
};

// Owns a binder's filter.
template <class T> class BinderStorage
{
public:
    explicit BinderStorage(StorageFilter<T> *filter)
        : m_filter(filter)
    { }
    virtual ~BinderStorage() = default;

    StorageFilter<T> &filter() const { return *m_filter; }

private:
    std::unique_ptr<StorageFilter<T>> m_filter;
};

// A binder of one widget (borrowed) and one value type.
template <class W, class T> class GenericUIBinder : public UIBinder
{
public:
    // Takes the filter over.
    GenericUIBinder(W widget, StorageFilter<T> *filter)
        : m_widget(widget)
        , m_storage(filter)
    { }

    W widget() const { return m_widget; }
    StorageFilter<T> &filter() const { return m_storage.filter(); }

private:
    W m_widget;
    BinderStorage<T> m_storage;
};

// The checked state of a button, an action or a group box.
template <class W> class Checked : public GenericUIBinder<W, bool>
{
public:
    using GenericUIBinder<W, bool>::GenericUIBinder;

    void save() override { this->filter().set(this->widget()->isChecked()); }
    void load() override
    {
        if constexpr (std::is_same_v<W, QRadioButton *>)
            setRadioChecked(this->widget(), this->filter().get());
        else
            this->widget()->setChecked(this->filter().get());
    }
};

// The saved state of a header view or a splitter. An empty setting leaves the
// widget as it is, so a first start keeps the form's own layout.
template <class W> class State : public GenericUIBinder<W, QByteArray>
{
public:
    using GenericUIBinder<W, QByteArray>::GenericUIBinder;

    void save() override { this->filter().set(this->widget()->saveState()); }
    void load() override
    {
        const QByteArray &state = this->filter().get();
        if (!state.isEmpty())
            this->widget()->restoreState(state);
    }
};

// The value of a widget with value() and setValue(), such as a spin box or a
// slider box. A widget of whole numbers bound to a decimal setting shows it
// truncated toward zero and stores the whole number back; a stored value that
// is not a finite number leaves the widget as it is, one beyond the widget's
// type shows as the nearest it can hold.
template <class W, class T> class Value : public GenericUIBinder<W, T>
{
public:
    using Shown = std::decay_t<decltype(std::declval<W>()->value())>;
    using GenericUIBinder<W, T>::GenericUIBinder;

    void save() override { this->filter().set(static_cast<T>(this->widget()->value())); }
    void load() override
    {
        const T &stored = this->filter().get();
        if constexpr (std::is_integral_v<Shown> && std::is_floating_point_v<T>) {
            if (!std::isfinite(stored))
                return;
            constexpr T lowest = static_cast<T>(std::numeric_limits<Shown>::min());
            constexpr T highest = static_cast<T>(std::numeric_limits<Shown>::max());
            this->widget()->setValue(
                static_cast<Shown>(std::clamp(std::trunc(stored), lowest, highest)));
        } else {
            this->widget()->setValue(static_cast<Shown>(stored));
        }
    }
};

// The text of a line edit, or the shown text of a table item.
template <class W> class Text : public GenericUIBinder<W, QString>
{
public:
    using GenericUIBinder<W, QString>::GenericUIBinder;

    void save() override
    {
        if constexpr (std::is_same_v<W, QTableWidgetItem *>)
            this->filter().set(this->widget()->data(Qt::DisplayRole).toString());
        else
            this->filter().set(this->widget()->text());
    }
    void load() override
    {
        if constexpr (std::is_same_v<W, QTableWidgetItem *>)
            this->widget()->setData(Qt::DisplayRole, this->filter().get());
        else
            this->widget()->setText(this->filter().get());
    }
};

// The current text of a combo box, as text or as a whole number. A stored
// text that is not among the items of a box that cannot be edited leaves the
// selection as it is; an editable box shows it as typed. A stored text that
// is an item selects that item, so that moving to the next or previous item
// starts from it. A number is read in base 10, a text that is none giving 0,
// except that a box whose validator does not accept its text (an emptied
// box that takes 1 to 999) leaves the setting as it was.
template <class W, class T> class CurrentText : public GenericUIBinder<W, T>
{
public:
    using GenericUIBinder<W, T>::GenericUIBinder;

    void save() override
    {
        QString text = this->widget()->currentText();
        if constexpr (std::is_same_v<T, int>) {
            if (const QValidator *validator = this->widget()->validator()) {
                int position = 0;
                if (validator->validate(text, position) != QValidator::Acceptable)
                    return;
            }
            this->filter().set(text.toInt(nullptr, 10));
        } else {
            this->filter().set(T(text));
        }
    }
    void load() override
    {
        QString stored;
        if constexpr (std::is_same_v<T, int>)
            stored = QString::number(this->filter().get());
        else
            stored = this->filter().get();
        const int index = this->widget()->findText(stored);
        if (index >= 0)
            this->widget()->setCurrentIndex(index);
        else
            this->widget()->setCurrentText(stored);
    }
};

// The current index of a combo box, as a number or as the integer value of
// an enumeration. A stored index that names no item leaves the selection as
// it is, rather than clearing the box.
template <class W, class T = int> class CurrentIndex : public GenericUIBinder<W, T>
{
public:
    using GenericUIBinder<W, T>::GenericUIBinder;

    void save() override { this->filter().set(static_cast<T>(this->widget()->currentIndex())); }
    void load() override
    {
        const int index = static_cast<int>(this->filter().get());
        if (index >= 0 && index < this->widget()->count())
            this->widget()->setCurrentIndex(index);
    }
};

// The item of a combo box whose user data is the value, an enumeration's
// integer. A value no item carries leaves the box with no current item; a box
// with no current item leaves the setting as it was, rather than storing 0
// for a value the box merely does not offer.
template <class W, class T> class DataIndex : public GenericUIBinder<W, T>
{
public:
    using GenericUIBinder<W, T>::GenericUIBinder;

    void save() override
    {
        if (this->widget()->currentIndex() < 0)
            return;
        this->filter().set(static_cast<T>(this->widget()->currentData(Qt::UserRole).toInt()));
    }
    void load() override
    {
        const QVariant value(static_cast<int>(this->filter().get()));
        this->widget()->setCurrentIndex(this->widget()->findData(
            value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
};

} // namespace ui_binders
