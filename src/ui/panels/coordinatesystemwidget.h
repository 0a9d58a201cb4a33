#pragma once

#include "services/mainproviderinheritable.h"

#include <QList>
#include <QWidget>

#include <memory>

class QToolButton;

namespace Ui {
class CoordinateSystemWidget;
}

// One toggle button per work coordinate system, G54 to G59.2. A click makes
// the system current and sends its word; a change reported by the controller
// checks its button without sending anything.
class CoordinateSystemWidget : public QWidget, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit CoordinateSystemWidget(QWidget *parent = nullptr);
    ~CoordinateSystemWidget() override;

    // Usable while online, Idle and with nothing running.
    void updateControls();
    // Shown while "panelCoordSystemsVisible" is on.
    void applySettings();

    const QList<QToolButton *> &buttons() const { return m_buttons; }

protected:
    void onInitDone() override;

private Q_SLOTS:
    void on_grpCoordinateSystems_toggled(bool checked);

private:
    void followController();

    std::unique_ptr<Ui::CoordinateSystemWidget> m_ui;
    QList<QToolButton *> m_buttons;
};
