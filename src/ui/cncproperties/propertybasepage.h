#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>

class QComboBox;
class QWidget;

// The port assignments of a properties page that other pages must not
// repeat. A page answers which of its active selectors holds a port; its
// store asks its peers before it writes.
class PropertyBasePage
{
    Q_DECLARE_TR_FUNCTIONS(PropertyBasePage)

public:
    explicit PropertyBasePage(const QString &pageName);

    // Pages whose ports must differ from this page's; not owned, null
    // entries are skipped.
    void setPeers(const QList<PropertyBasePage *> &peers) { m_peers = peers; }
    const QList<PropertyBasePage *> &peers() const { return m_peers; }
    const QString &pageName() const { return m_pageName; }
    // Off for a store that only computes what would be written: its checks
    // still refuse, but ask nothing.
    void setMessagesShown(bool shown) { m_messagesShown = shown; }
    bool messagesShown() const { return m_messagesShown; }

    // The "humanName" of the active selector of this page that shows the
    // port; empty when none uses it.
    virtual QString portUser(const QString &port) const = 0;

protected:
    // Never deleted through this base.
    ~PropertyBasePage() = default;

    // Asks every peer about each selector's port, in order; at the first
    // that uses one, a critical box on the page and false.
    bool checkPorts(QWidget *page, const QList<const QComboBox *> &selectors) const;

private:
    QList<PropertyBasePage *> m_peers;
    QString m_pageName;
    bool m_messagesShown = true;
};
