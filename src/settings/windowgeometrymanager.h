#pragma once

#include "windowgeometrysource.h"

#include <QObject>

class MainStates;
class QWidget;

// Windows and dialogs reopen where the user left them: the geometry of each
// managed widget is kept under its object name when it hides and restored
// when it shows. Starts from the "WindowGeometry" state; MainSettings::save
// takes the map back.
class WindowGeometryManager : public QObject, public WindowGeometrySource
{
    Q_OBJECT

public:
    explicit WindowGeometryManager(const MainStates &states, QObject *parent = nullptr);
    ~WindowGeometryManager() override;

    // The first manager constructed while it lives; null when there is none.
    static WindowGeometryManager *instance();

    // A widget without an object name is not managed (a warning says so).
    void manage(QWidget *widget);
    void restore(QWidget *widget, const QString &name);

    const Geometries &geometries() const override { return m_geometries; }

private:
    Geometries m_geometries;
};
