#include "qtdebugswitch.h"

#include <QLoggingCategory>

#include <atomic>

namespace logger {

namespace {

std::atomic<bool> debugOff { false };
// The filter found in place; Qt calls the chained filter under its registry
// lock, from any thread.
std::atomic<QLoggingCategory::CategoryFilter> earlierFilter { nullptr };

void filterWithoutDebug(QLoggingCategory *category)
{
    // Null only during the first install: the category keeps what the earlier
    // filter gave it, and the install that follows applies it again.
    if (QLoggingCategory::CategoryFilter earlier = earlierFilter.load())
        earlier(category);
    if (debugOff.load())
        category->setEnabled(QtDebugMsg, false);
}

} // namespace

void setQtDebugEnabled(bool enabled)
{
    debugOff.store(!enabled);
    // Installing runs the filter over every category, so it also applies a
    // change of the switch.
    const QLoggingCategory::CategoryFilter replaced
        = QLoggingCategory::installFilter(&filterWithoutDebug);
    if (replaced != &filterWithoutDebug) {
        earlierFilter.store(replaced);
        QLoggingCategory::installFilter(&filterWithoutDebug);
    }
}

void releaseQtDebugSwitch()
{
    debugOff.store(false);
    const QLoggingCategory::CategoryFilter earlier = earlierFilter.load();
    if (!earlier)
        return;
    const QLoggingCategory::CategoryFilter replaced = QLoggingCategory::installFilter(earlier);
    // A filter installed over this one may chain to it: it stays, and this
    // one passes everything through.
    if (replaced != &filterWithoutDebug)
        QLoggingCategory::installFilter(replaced);
}

} // namespace logger
