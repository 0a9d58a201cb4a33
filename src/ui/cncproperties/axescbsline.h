#pragma once

#include "controller/config/configkeys.h"
#include "ui/cncproperties/axeswidget.h"

class QCheckBox;

// A row of check boxes X..C for a mask key: check box i is bit i.
class BaseAxesCbsLine : public AxesWidget
{
public:
    // The container is the layout's parent widget when asked for.
    BaseAxesCbsLine(QBoxLayout *layout, int firstSpacing, bool hasContainer);

    // Bits of hidden columns are written as 0, whatever the configuration
    // held: the controller has no such axis.
    void store(controller::config::Config *config) override;
    virtual void writeMask(controller::config::Config *config, const int &mask) = 0;

    // Check box i follows bit i (modulo 32); bits beyond the boxes are ignored.
    void setMask(const int &mask);
    const QList<QCheckBox *> &checkBoxes() const { return m_checkBoxes; }

protected:
    void addColumn(int index, QBoxLayout *layout, const QString &name, int spacing);
    // The text goes through checkInt; a text that is no integer clears all.
    void loadMask(const controller::config::Config *config, int key);
    static void writeMaskKey(controller::config::Config *config, int key, int mask);

    QBoxLayout *layout() const { return m_layout; }

private:
    QBoxLayout *m_layout;
    QList<QCheckBox *> m_checkBoxes;
};

template <controller::config::ConfigKeys::Keys K> class AxesCbsLine : public BaseAxesCbsLine
{
public:
    using BaseAxesCbsLine::BaseAxesCbsLine;

    void load(const controller::config::Config *config) override { loadMask(config, K); }
    void writeMask(controller::config::Config *config, const int &mask) override
    {
        writeMaskKey(config, K, mask);
    }
};

// Direction inversion with the second motors of X and Y: the row reads X, X2,
// Y, Y2, Z, A, B, C. Bits 6 and 7 have no motor and stay hidden; bits 8 and 9
// show only for an autosquared X or Y, whose first motor then reads X1: or Y1:.
class InvertStepDirCbs : public AxesCbsLine<controller::config::ConfigKeys::STEP_DIRECTION_INVERT>
{
public:
    InvertStepDirCbs(QBoxLayout *layout, int firstSpacing, bool hasContainer);
    void updateAxes(controller::CncDataProvider *provider) override;
};

// Autosquaring per axis, editable only for the axes the controller squares;
// a disabled box keeps its state and is stored like the others.
class AutosquaringCbs : public AxesCbsLine<controller::config::ConfigKeys::AUTOSQUARING>
{
public:
    using AxesCbsLine::AxesCbsLine;
    void updateAxes(controller::CncDataProvider *provider) override;
};
