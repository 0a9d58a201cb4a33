#pragma once

#include <QList>
#include <QSizePolicy>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QBoxLayout;
class QWidget;

namespace controller {
class Axes;
class CncDataProvider;
class CncInfo;
} // namespace controller

namespace controller::config {
class Config;
}

// "X:" for "X"; axis names are not translated.
QString axisLabelText(const QString &name);
// The letter of axis index 0..5.
QString axisName(int axis);

// The editor of one per-axis group of controller settings: a mask key with
// bit i for axis i, or six keys K..K+5. It is no QObject: it builds its Qt
// widgets into a layout of the form, which owns them, and keeps only the
// lists that show which widgets stand for which axis.
class AxesWidget
{
public:
    // X..C: every widget has an entry per axis the station knows.
    static constexpr int axisCount = 6;

    explicit AxesWidget(QWidget *container = nullptr);
    virtual ~AxesWidget();

    AxesWidget(const AxesWidget &) = delete;
    AxesWidget &operator=(const AxesWidget &) = delete;

    // Shows the entries of the axes the controller has and hides the others;
    // nothing while the widget is hidden.
    virtual void updateAxes(controller::CncDataProvider *provider);
    // Shows the values of the keys the configuration holds; a key it lacks
    // leaves its entry as it is.
    virtual void load(const controller::config::Config *config) = 0;
    virtual void store(controller::config::Config *config) = 0;

    // A hidden widget writes nothing, so a page stores only what it shows.
    void storeIfShown(controller::config::Config *config);
    // Relative to the container's parent, so it holds whether the dialog is
    // on screen or not.
    bool isHidden() const;

    const QList<QList<QWidget *>> &axisEntries() const { return m_entries; }
    QWidget *container() const { return m_container; }

protected:
    void addAxisEntry(const QList<QWidget *> &widgets) { m_entries << widgets; }
    void setContainer(QWidget *container) { m_container = container; }
    void setEntryVisible(int entry, bool visible);
    static bool isEntryWidgetHidden(const QWidget *widget);

    // show(axis, text) for every axis whose key firstKey + axis the
    // configuration holds; nothing without a configuration.
    void forEachAxisKey(const controller::config::Config *config, int firstKey,
        const std::function<void(int, const QString &)> &show) const;

    static void insertSpacer(
        QBoxLayout *layout, int index, int width, QSizePolicy::Policy horizontal);

    // 3, as before the controller reported anything, without information.
    static int axesCount(controller::CncDataProvider *provider);
    static const controller::CncInfo *info(controller::CncDataProvider *provider);
    static controller::Axes *axes(controller::CncDataProvider *provider);

private:
    QWidget *m_container;
    QList<QList<QWidget *>> m_entries;
};

// An axis widget made of axis widgets, which it owns; its own entries are
// whatever its subclass registers.
class CompositeAxesWidget : public AxesWidget
{
public:
    using AxesWidget::AxesWidget;
    ~CompositeAxesWidget() override;

    void updateAxes(controller::CncDataProvider *provider) override;
    // Hidden children are loaded too: they show the values once shown.
    void load(const controller::config::Config *config) override;
    void store(controller::config::Config *config) override;

    void addChild(AxesWidget *child);
    const std::vector<std::unique_ptr<AxesWidget>> &childAxesWidgets() const { return m_children; }

private:
    std::vector<std::unique_ptr<AxesWidget>> m_children;
};
