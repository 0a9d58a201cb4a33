/*
 * Looks for a port of this page that a peer page already uses, so that a store can be refused
 * before it writes.
 */
#include "ui/cncproperties/propertybasepage.h"

#include <QComboBox>
#include <QMessageBox>

PropertyBasePage::PropertyBasePage(const QString &pageName)
    : m_pageName(pageName)
{ }

bool PropertyBasePage::checkPorts(QWidget *page, const QList<const QComboBox *> &selectors) const
{
    for (const QComboBox *selector : selectors) {
        if (!selector)
            continue;
        for (const PropertyBasePage *peer : m_peers) {
            if (!peer)
                continue;
            const QString user = peer->portUser(selector->currentText());
            if (user.isEmpty())
                continue;
            // With messages off the answer is the same; the box only tells the operator which two
            // uses clash and on which page.
            if (!m_messagesShown)
                return false;
            QMessageBox::critical(page, tr("Ports are the same"),
                tr("%1 and %2 (%3) the same!")
                    .arg(selector->property("humanName").toString(), user, peer->pageName()));
            return false;
        }
    }
    return true;
}
