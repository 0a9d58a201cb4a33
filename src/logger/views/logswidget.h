#pragma once

#include "logger/logrecord.h"

#include <QColor>
#include <QMap>
#include <QWidget>

#include <memory>

class QTabWidget;

namespace logger {

class LogWidget;

// The log window: a tab per log category in the order the categories first
// arrive, and [all]. Building it starts the log thread.
class LogsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LogsWidget(QWidget *parent = nullptr);
    ~LogsWidget() override;

    // Invalid when the category has no colour of its own.
    QColor categoryColor(const QString &category) const;
    void setCategoryColor(const QString &category, const QColor &color);

    // The view of the category, null before its first batch.
    LogWidget *view(const QString &category) const { return m_views.value(category); }

public Q_SLOTS:
    void onCategorizedLogs(const logger::TCategorizedLogs &logs);
    // Shows the log-file folder in the desktop's file manager.
    void openLogDirectory();

private:
    struct Form;
    std::unique_ptr<Form> m_form;
    QMap<QString, LogWidget *> m_views;
    QMap<QString, QColor> m_categoryColors;
};

} // namespace logger
