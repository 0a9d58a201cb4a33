/*
 * Runs a stored function on the parent's events whose type is listed, and leaves the rest to
 * QObject.
 */
#include "inplacefilter.h"

#include <QEvent>

InplaceFilter::InplaceFilter(QObject *parent)
    : QObject(parent)
{ }

InplaceFilter *InplaceFilter::create(QObject *watched) { return new InplaceFilter(watched); }

void InplaceFilter::setFilter(Filter filter, const QSet<int> &types)
{
    m_filter = std::move(filter);
    m_types = types;
    // Qt does not install the same filter twice, so setFilter may be called repeatedly.
    parent()->installEventFilter(this);
}

bool InplaceFilter::eventFilter(QObject *watched, QEvent *event)
{
    // m_filter is tested first because calling an empty std::function throws.
    if (m_filter && m_types.contains(event->type()) && m_filter(event))
        return true;
    return QObject::eventFilter(watched, event);
}
