#pragma once

#include <QObject>
#include <QSet>

#include <functional>

class QEvent;

// An event filter given as a function, for a set of event types, installed on
// its parent and living as long as it.
class InplaceFilter : public QObject
{
    Q_OBJECT

public:
    using Filter = std::function<bool(QEvent *)>;

    // A filter for watched, not installed until setFilter.
    static InplaceFilter *create(QObject *watched);

    // Replaces the function and the types, then installs the filter on the
    // parent. For an event of a listed type a true result consumes the event.
    void setFilter(Filter filter, const QSet<int> &types);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit InplaceFilter(QObject *parent);

    QSet<int> m_types;
    Filter m_filter;
};
