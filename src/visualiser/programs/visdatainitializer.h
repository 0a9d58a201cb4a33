#pragma once

#include "services/mainproviderinheritable.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class AProgramData;
class GcodeViewParse;
class ProgramsDrawer;
class VisualizerProgramData;

// Equips the tool-path children of one program's data: where their build
// shows its progress, how each build parses (read from the settings, the
// controller's axes, the view octant and the tool at that moment) and whether
// a build keeps line states. A child of the data, so it lives as long as the
// data; the data's property "vdi_ptr" points to it.
class VisDataInitializer : public QObject, public MainProviderInheritable
{
    Q_OBJECT
public:
    static constexpr const char *propertyName = "vdi_ptr";

    // Once per data: a second call finds the property and does nothing. An
    // initializer that someone registered for the tool path stays.
    static void attach(AProgramData *data, ProgramsDrawer *drawer);

    QWidget *progressParent() const { return m_progressParent; }

    void initData(VisualizerProgramData *visualData) const;
    // What each build's parser is given.
    void initParser(GcodeViewParse *parser) const;

private:
    explicit VisDataInitializer(AProgramData *data);

    QPointer<QWidget> m_progressParent;
};
