#pragma once

#include "controller/config/configkeys.h"
#include "ui/cncproperties/axeswidget.h"

class QDoubleSpinBox;
class QGridLayout;
class QLabel;

// One number per axis in rows X..C: the axis label, a spin box without
// buttons and the unit, which follows the axis between linear and rotary.
class BaseAxesCoordTable : public AxesWidget
{
public:
    // The container is the layout's parent widget when asked for.
    BaseAxesCoordTable(QBoxLayout *layout, int spacing, bool hasContainer);

    // Also ties each unit label to its axis's type, one connection per label
    // however often it is called.
    void updateAxes(controller::CncDataProvider *provider) override;

    // The axis unit goes into "%1".
    void setUnitFormat(const QString &format) { m_unitFormat = format; }
    const QString &unitFormat() const { return m_unitFormat; }
    void setDecimals(int decimals);
    void setRange(double minimum, double maximum);

    const QList<QLabel *> &axisLabels() const { return m_axisLabels; }
    const QList<QDoubleSpinBox *> &spinBoxes() const { return m_spinBoxes; }
    const QList<QLabel *> &unitLabels() const { return m_unitLabels; }

protected:
    // The cells of the second table of a grid, to the right of the first's.
    explicit BaseAxesCoordTable(BaseAxesCoordTable *firstTable);

    void addRow(int axis, int firstColumn);
    void updateUnitLabels(controller::CncDataProvider *provider);
    bool isRowHidden(int axis) const;
    // The texts go through checkDouble; the spin box clamps and rounds.
    void loadKeys(const controller::config::Config *config, int firstKey);
    // Shown rows only, as fixed-point text with 6 decimals.
    void storeKeys(controller::config::Config *config, int firstKey) const;

    BaseAxesCoordTable *firstTable() const { return m_firstTable; }

private:
    QList<QLabel *> m_axisLabels;
    QList<QDoubleSpinBox *> m_spinBoxes;
    QList<QLabel *> m_unitLabels;
    BaseAxesCoordTable *m_firstTable = nullptr;
    QString m_unitFormat = QStringLiteral("%1");
    QGridLayout *m_grid = nullptr;
    int m_spacing;
};

template <controller::config::ConfigKeys::Keys K> class AxesCoordTable : public BaseAxesCoordTable
{
public:
    using BaseAxesCoordTable::BaseAxesCoordTable;

    void load(const controller::config::Config *config) override { loadKeys(config, K); }
    void store(controller::config::Config *config) override { storeKeys(config, K); }
};

// The second pull-off distances ($200..$205), in the first table's grid to
// the right of its cells, shown only for autosquared axes; the first table's
// labels then read X1: and these X2:.
class HomePullOff2Tbl
    : public AxesCoordTable<controller::config::ConfigKeys::HOMING_SWITCH_PULL_OFF_DISTANCE_X2>
{
public:
    explicit HomePullOff2Tbl(BaseAxesCoordTable *firstTable);
    void updateAxes(controller::CncDataProvider *provider) override;
};
