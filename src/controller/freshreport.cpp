/*
 * Waits for whichever comes first: a report that follows a new poll, the silence of the reports,
 * or the closing of the link. Each ends in tell(), which passes the answer on once and lets the
 * waiting object go.
 */
#include "freshreport.h"

#include "connection/connection.h"
#include "controller.h"
#include "status/cncstatus.h"

#include <QObject>
#include <QTimer>

namespace controller {

namespace {

// Lives as a child of the receiver until it has told.
class FreshReport : public QObject
{
public:
    FreshReport(QObject *receiver, std::function<void(bool)> then)
        : QObject(receiver)
        , m_then(std::move(then))
    { }

    void watch(CncStatus *status, connection::Connection *link)
    {
        const quint64 pollsBefore = status->pollCount();
        // With 7 polls counted at the start, a report that comes while the count is still 7 is
        // passed over; one at 8 counts.
        connect(status, &CncStatus::reported, this, [this, status, pollsBefore] {
            if (status->pollCount() > pollsBefore)
                tell(true);
        });
        connect(status, &CncStatus::silenceChanged, this, [this, status] {
            if (status->isSilent())
                tell(false);
        });
        connect(link, &connection::Connection::closed, this, [this] { tell(false); });
    }

    void tell(bool reported)
    {
        // deleteLater() leaves the object connected until a later turn, so a second signal can
        // still arrive here.
        if (m_told)
            return;
        m_told = true;
        deleteLater();
        m_then(reported);
    }

private:
    std::function<void(bool)> m_then;
    bool m_told = false;
};

} // namespace

void whenFreshReport(
    Controller *controller, QObject *receiver, const std::function<void(bool reported)> &then)
{
    CncStatus *status = controller ? controller->status.object() : nullptr;
    connection::Connection *link = controller ? controller->connection.object() : nullptr;
    auto *fresh = new FreshReport(receiver, then);
    // The timer is bound to the child object, so it calls nothing if the receiver goes first.
    if (!status || !link || !link->isOpen() || status->isSilent()) {
        // On a later turn, as an answer would come.
        QTimer::singleShot(0, fresh, [fresh] { fresh->tell(false); });
        return;
    }
    fresh->watch(status, link);
}

} // namespace controller
