/*
 * Drives the filter proxy of a log table from a context menu: ticking or unticking a level
 * rebuilds one regular expression from the ticked names. initialize() fixes the action order that
 * applyFilter() counts on, and popup() stores the text that Copy later puts on the clipboard.
 */
#include "logmenu.h"

#include "logger/loglevel.h"
#include "logtablemodel.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QSortFilterProxyModel>

namespace logger {

LogMenu::LogMenu(LogTableModel *model, QSortFilterProxyModel *proxy, QWidget *parent)
    : QMenu(parent)
    , m_model(model)
    , m_proxy(proxy)
{
    initialize();
}

LogMenu::~LogMenu() = default;

void LogMenu::initialize()
{
    m_clear = addAction(QString());
    connect(m_clear, &QAction::triggered, m_model, &LogTableModel::clear);
    m_copy = addAction(QString());
    connect(m_copy, &QAction::triggered, this,
        [this] { QGuiApplication::clipboard()->setText(m_textToCopy); });
    addSeparator();
    // The level actions keep the untranslated names: the filter matches them.
    forEachLevel([this](QtMsgType type) {
        QAction *level = addAction(levelName(type));
        level->setCheckable(true);
        level->setChecked(false);
        connect(level, &QAction::triggered, this, &LogMenu::applyFilter);
    });
    retranslate();
}

void LogMenu::retranslate()
{
    m_clear->setText(tr("Clear"));
    m_copy->setText(tr("Copy"));
}

void LogMenu::popup(const QPoint &globalPos, const QString &textToCopy)
{
    m_textToCopy = textToCopy;
    m_copy->setEnabled(!textToCopy.isEmpty());
    QMenu::popup(globalPos);
}

void LogMenu::applyFilter()
{
    QStringList ticked;
    const QList<QAction *> all = actions();
    // Starts past Clear and Copy; the separator at index 2 is not checkable, so it adds nothing.
    for (int i = 2; i < all.size(); ++i) {
        if (all.at(i)->isChecked())
            ticked.append(all.at(i)->text());
    }
    // Debug and Fatal ticked give "Debug|Fatal"; no tick gives an empty pattern, which lets every
    // row through.
    m_proxy->setFilterRegularExpression(ticked.join(QLatin1Char('|')));
}

} // namespace logger
