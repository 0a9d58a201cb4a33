/*
 * Keeps the rules that the per-axis editors share: which widgets stand for an axis, when an editor
 * or an entry counts as hidden, and which key belongs to which axis. Visibility is held by the Qt
 * widgets themselves rather than in flags, and storeIfShown asks them before it writes. A
 * composite passes each call on to its children, which apply the same rules for themselves.
 */
#include "ui/cncproperties/axeswidget.h"

#include "controller/axes.h"
#include "controller/axisid.h"
#include "controller/cncdataprovider.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"

#include <QBoxLayout>
#include <QSpacerItem>
#include <QWidget>

QString axisLabelText(const QString &name) { return QStringLiteral("%1:").arg(name); }

QString axisName(int axis) { return controller::axisIdToString(controller::AxisId(axis)); }

AxesWidget::AxesWidget(QWidget *container)
    : m_container(container)
{ }

AxesWidget::~AxesWidget() = default;

void AxesWidget::updateAxes(controller::CncDataProvider *provider)
{
    if (isHidden())
        return;
    const int count = axesCount(provider);
    // With a count of 4, entries 0 to 3 are shown and 4 and 5 hidden.
    for (int i = 0; i < m_entries.size(); ++i)
        setEntryVisible(i, i < count);
}

void AxesWidget::storeIfShown(controller::config::Config *config)
{
    if (!isHidden())
        store(config);
}

bool AxesWidget::isHidden() const
{
    // An editor without a container is never hidden.
    return m_container && !m_container->isVisibleTo(m_container->parentWidget());
}

void AxesWidget::setEntryVisible(int entry, bool visible)
{
    for (QWidget *widget : m_entries.at(entry))
        widget->setVisible(visible);
}

bool AxesWidget::isEntryWidgetHidden(const QWidget *widget)
{
    // isVisible would also be false while the page is merely off screen, and its rows would then
    // be skipped when storing.
    return !widget->isVisibleTo(widget->parentWidget());
}

void AxesWidget::forEachAxisKey(const controller::config::Config *config, int firstKey,
    const std::function<void(int, const QString &)> &show) const
{
    if (!config)
        return;
    for (int axis = 0; axis < m_entries.size(); ++axis) {
        // The key is the first key plus the axis index: from 200, axis 2 reads 202.
        if (config->contains(firstKey + axis))
            show(axis, config->text(firstKey + axis));
    }
}

void AxesWidget::insertSpacer(
    QBoxLayout *layout, int index, int width, QSizePolicy::Policy horizontal)
{
    layout->insertSpacerItem(index, new QSpacerItem(width, 20, horizontal, QSizePolicy::Fixed));
}

const controller::CncInfo *AxesWidget::info(controller::CncDataProvider *provider)
{
    return provider ? provider->info.object() : nullptr;
}

controller::Axes *AxesWidget::axes(controller::CncDataProvider *provider)
{
    return provider ? provider->axes.object() : nullptr;
}

int AxesWidget::axesCount(controller::CncDataProvider *provider)
{
    const controller::CncInfo *cncInfo = info(provider);
    return cncInfo ? cncInfo->axesCount() : 3;
}

CompositeAxesWidget::~CompositeAxesWidget() = default;

void CompositeAxesWidget::updateAxes(controller::CncDataProvider *provider)
{
    AxesWidget::updateAxes(provider);
    // The children are updated even when the composite itself is hidden, since only the base call
    // above stops at that.
    for (const auto &child : m_children)
        child->updateAxes(provider);
}

void CompositeAxesWidget::load(const controller::config::Config *config)
{
    for (const auto &child : m_children)
        child->load(config);
}

void CompositeAxesWidget::store(controller::config::Config *config)
{
    // Each child is asked separately, so one hidden child does not keep its siblings from being
    // stored.
    for (const auto &child : m_children)
        child->storeIfShown(config);
}

// Takes ownership, so the child must come from new and have no other owner.
void CompositeAxesWidget::addChild(AxesWidget *child) { m_children.emplace_back(child); }
