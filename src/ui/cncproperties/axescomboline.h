#pragma once

#include "controller/config/configkeys.h"
#include "ui/cncproperties/axeswidget.h"

#include <QPair>

class QComboBox;
class QLabel;
class QVBoxLayout;

// One choice per axis in rows X..C, from the same items on every row.
class BaseAxesComboLine : public AxesWidget
{
public:
    using Items = QList<QPair<QString, int>>;

    BaseAxesComboLine(QBoxLayout *layout, const Items &items);

    void updateAxes(controller::CncDataProvider *provider) override;

    // The item holding the value, or the first one when none does; nothing
    // for a row that does not exist.
    void selectValue(int row, int value);

    const QList<QComboBox *> &comboBoxes() const { return m_comboBoxes; }
    const QList<QWidget *> &rows() const { return m_rows; }

protected:
    void addRow(int axis);
    void loadKeys(const controller::config::Config *config, int firstKey);
    // Shown rows only, as decimal text.
    void storeKeys(controller::config::Config *config, int firstKey) const;

private:
    QWidget *m_parent;
    QVBoxLayout *m_box;
    Items m_items;
    QList<QWidget *> m_rows;
    QList<QLabel *> m_labels;
    QList<QComboBox *> m_comboBoxes;
};

template <controller::config::ConfigKeys::Keys K> class AxesComboLine : public BaseAxesComboLine
{
public:
    using BaseAxesComboLine::BaseAxesComboLine;

    void load(const controller::config::Config *config) override { loadKeys(config, K); }
    void store(controller::config::Config *config) override { storeKeys(config, K); }
};
