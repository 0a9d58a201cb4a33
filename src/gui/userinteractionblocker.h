#pragma once

#include <QObject>

// An event filter that makes a widget read-only: mouse, keyboard, focus,
// enter and leave, drag-and-drop and hover events are swallowed; wheel, paint,
// touch and every other event pass.
class UserInteractionBlocker : public QObject
{
    Q_OBJECT

public:
    explicit UserInteractionBlocker(QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;
};
