/*
 * Builds six titled check-box lines, one under another, inside a container widget that then joins
 * the caller's layout. Each pass registers its line as an axis entry and adds the child editor for
 * its key in the same step, so entries and children keep the same order.
 */
#include "ui/cncproperties/homingpasses.h"

#include "controller/config/configkeys.h"
#include "ui/cncproperties/axescbsline.h"

#include <QBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QWidget>

using controller::config::ConfigKeys;

namespace {

constexpr int passLineSpacing = 80;

// The key is a template argument, fixed at compile time; one function per key lets a pass number
// pick the editor at run time.
template <ConfigKeys::Keys K> AxesWidget *passLine(QBoxLayout *layout)
{
    return new AxesCbsLine<K>(layout, passLineSpacing, true);
}

} // namespace

HomingPasses::HomingPasses(QBoxLayout *layout)
    : CompositeAxesWidget(new QWidget(layout->parentWidget()))
{
    // Constructing the box on the container installs it as the container's layout, which
    // addPassLine reaches through container()->layout(); it has to exist before the loop.
    auto *box = new QVBoxLayout(container());
    box->setContentsMargins(0, 0, 0, 0);
    const QStringList names { tr("First"), tr("Second"), tr("Third"), tr("Fourth"), tr("Fifth"),
        tr("Sixth") };
    for (int pass = 0; pass < names.size(); ++pass)
        addPassLine(pass, names.at(pass));
    layout->addWidget(container());
}

void HomingPasses::addPassLine(int pass, const QString &name)
{
    auto *line = new QWidget(container());
    auto *lineBox = new QVBoxLayout(line);
    lineBox->setContentsMargins(0, 0, 0, 0);

    auto *title = new QHBoxLayout;
    title->addItem(new QSpacerItem(60, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    auto *label = new QLabel(name + QLatin1Char(' ') + tr("pass"), line);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    title->addWidget(label);
    title->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    lineBox->addLayout(title);

    auto *checkBoxes = new QHBoxLayout;
    lineBox->addLayout(checkBoxes);

    container()->layout()->addWidget(line);
    addAxisEntry({ line });

    // The key of pass i is the first pass's + i.
    using Factory = AxesWidget *(*)(QBoxLayout *);
    static constexpr Factory factories[]
        = { passLine<ConfigKeys::HOMING_FIRST_PASS>, passLine<ConfigKeys::HOMING_SECOND_PASS>,
              passLine<ConfigKeys::HOMING_THIRD_PASS>, passLine<ConfigKeys::HOMING_FOURTH_PASS>,
              passLine<ConfigKeys::HOMING_FIFTH_PASS>, passLine<ConfigKeys::HOMING_SIXTH_PASS> };
    // The pass indexes the table unchecked, so the constructor's names and the factories must stay
    // equally long, six each.
    addChild(factories[pass](checkBoxes));
}
