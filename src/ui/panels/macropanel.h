#pragma once

#include "services/mainproviderinheritable.h"

#include <QUuid>
#include <QWidget>

// The macro buttons.
// Its controls come later; until then it offers the main view's hooks.
class MacroPanel : public QWidget, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit MacroPanel(QWidget *parent = nullptr);
    ~MacroPanel() override;

    void applySettings() { }
    void executeMacro(const QString &id) { Q_UNUSED(id) }

Q_SIGNALS:
    void editMacros(const QUuid &id);
};
