#pragma once

#include "delegatewidget.h"

// Shows and edits key sequences (the cell's display data) with a key
// sequence editor.
class HotKeyDelegate : public DelegateWidget
{
    Q_OBJECT
public:
    explicit HotKeyDelegate(QObject *parent = nullptr);

protected:
    QWidget *createWidget(QWidget *parent) const override;
    void setWidgetData(QWidget *widget, const QModelIndex &index) const override;
};
