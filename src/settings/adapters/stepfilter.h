#pragma once

#include "uibinder.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace settings_adapter {

namespace stepfilter {

// What the boxes show for continuous jogging.
inline QString continuousText()
{
    return QCoreApplication::translate("StepFilter", "Continuously");
}

// The step, or each step of a list, that equals from (exactly) becomes to.
inline QString converted(const QString &step, const QString &from, const QString &to)
{
    return step == from ? to : step;
}

inline QStringList converted(QStringList steps, const QString &from, const QString &to)
{
    for (QString &step : steps)
        step = converted(step, from, to);
    return steps;
}

} // namespace stepfilter

// Jog steps are stored with "~" for continuous jogging, which the boxes show
// as the translated "Continuously". T is QString or QStringList; the
// attribute takes, and announces, only a value that differs.
template <class T> class StepFilter : public ui_binders::StorageFilter<T>
{
public:
    explicit StepFilter(BaseAttribute<T> *attribute)
        : ui_binders::StorageFilter<T>(attribute)
        , m_displayText(stepfilter::continuousText())
    { }

    void set(const T &value) override
    {
        ui_binders::StorageFilter<T>::set(stepfilter::converted(value, m_displayText, marker()));
    }
    const T &get() override
    {
        m_shown
            = stepfilter::converted(ui_binders::StorageFilter<T>::get(), marker(), m_displayText);
        return m_shown;
    }

private:
    static QString marker() { return QStringLiteral("~"); }

    const QString m_displayText;
    T m_shown;
};

} // namespace settings_adapter
