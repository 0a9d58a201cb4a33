/*
 * Gathers the input widgets below a root and gives each a filter that swallows wheel events alone.
 */
#include "wheelblocker.h"

#include "util/inplacefilter.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QSpinBox>

namespace {

template <typename T> void appendDescendants(QList<QObject *> &objects, QObject *root)
{
    const QList<T *> found = root->findChildren<T *>();
    for (T *object : found)
        objects.append(object);
}

} // namespace

void WheelBlocker::make(const QList<QObject *> &objects)
{
    for (QObject *object : objects) {
        if (object)
            InplaceFilter::create(object)->setFilter(
                [](QEvent *) { return true; }, { QEvent::Wheel });
    }
}

void blockWheelOnInputs(QObject *root)
{
    QList<QObject *> inputs;
    // None of the three classes derives from another, so no object is collected twice. The search
    // runs once: inputs added later are not covered.
    appendDescendants<QSpinBox>(inputs, root);
    appendDescendants<QDoubleSpinBox>(inputs, root);
    appendDescendants<QComboBox>(inputs, root);
    WheelBlocker::make(inputs);
}
