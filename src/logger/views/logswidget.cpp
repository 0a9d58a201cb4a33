/*
 * Shows batches from the log thread as one table per category. The constructor builds the form,
 * connects to the emitter and starts the logger; from then on batches arrive queued in the
 * widget's own thread, and onCategorizedLogs() splits them by key, making a tab when a key is new.
 * The category colours set here are read back by the table models, which hold a pointer to this
 * widget.
 */
#include "logswidget.h"

#include "logger/logger.h"
#include "logger/logsemitter.h"
#include "logwidget.h"

#include <QDebug>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace logger {

// The pointers are plain because Qt's parent ownership frees the objects: the buttons and the tab
// widget are children of the widget given to setupUi(), and the inner layout belongs to the outer
// one.
struct LogsWidget::Form
{
    QVBoxLayout *verticalLayout = nullptr;
    QTabWidget *logsTabWidget = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QPushButton *openLogsButton = nullptr;
    QPushButton *closeButton = nullptr;

    void setupUi(QWidget *widget)
    {
        if (widget->objectName().isEmpty())
            widget->setObjectName(QStringLiteral("logger__LogsWidget"));
        widget->resize(850, 450);
        verticalLayout = new QVBoxLayout(widget);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        logsTabWidget = new QTabWidget(widget);
        logsTabWidget->setObjectName(QStringLiteral("logsTabWidget"));
        logsTabWidget->setStyleSheet(
            QStringLiteral("QTabWidget::pane {\n\tmargin: 0px,0px,0px,0px;\n}"));
        verticalLayout->addWidget(logsTabWidget);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        openLogsButton = new QPushButton(widget);
        openLogsButton->setObjectName(QStringLiteral("openLogsButton"));
        horizontalLayout->addWidget(openLogsButton);
        horizontalLayout->addItem(
            new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        closeButton = new QPushButton(widget);
        closeButton->setObjectName(QStringLiteral("closeButton"));
        horizontalLayout->addWidget(closeButton);
        verticalLayout->addLayout(horizontalLayout);
        logsTabWidget->setCurrentIndex(-1);

        widget->setWindowTitle(LogsWidget::tr("Syslog"));
        openLogsButton->setText(LogsWidget::tr("Open syslog directory"));
        closeButton->setText(LogsWidget::tr("Close"));
    }
};

LogsWidget::LogsWidget(QWidget *parent)
    : QWidget(parent)
    , m_form(std::make_unique<Form>())
{
    m_form->setupUi(this);
    connect(m_form->closeButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_form->openLogsButton, &QPushButton::clicked, this, &LogsWidget::openLogDirectory);

    if (Logger *logger = Logger::existingInstance()) {
        // Connected before start(), so that the first batch it leads to finds its receiver.
        // Queued, since the signal is emitted in the log thread and tabs may be touched only in
        // the GUI thread; this relies on the meta types Logger registers when it is built.
        connect(logger->emitter(), &LogsEmitter::categorizedLogs, this,
            &LogsWidget::onCategorizedLogs, Qt::QueuedConnection);
        logger->start();
    } else {
        qCritical() << "Error: LogsWidget logger is nullptr";
    }

    // On a free area of 1920x1080 at the origin, the centres (959, 539) and (424, 224) put the
    // 850x450 window at (535, 315).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    setCategoryColor(QStringLiteral("serial"), QColor(46, 150, 37));
    setCategoryColor(QStringLiteral("cnc_info"), QColor(193, 78, 48));
    setCategoryColor(QStringLiteral("cnc_status"), QColor(153, 129, 116));
    setCategoryColor(QStringLiteral("command"), QColor(15, 142, 189));

    setWindowFlag(Qt::Window);
}

LogsWidget::~LogsWidget() = default;

QColor LogsWidget::categoryColor(const QString &category) const
{
    return m_categoryColors.value(category);
}

void LogsWidget::setCategoryColor(const QString &category, const QColor &color)
{
    m_categoryColors.insert(category, color);
}

void LogsWidget::onCategorizedLogs(const TCategorizedLogs &logs)
{
    for (auto it = logs.constBegin(); it != logs.constEnd(); ++it) {
        // A reference into the map: operator[] inserts null for a new key, and the assignment
        // below fills that same slot. The map iterates in key order, so new tabs from one batch
        // appear sorted.
        LogWidget *&view = m_views[it.key()];
        if (!view) {
            view = new LogWidget(this, it.key() == allCategory(), m_form->logsTabWidget);
            m_form->logsTabWidget->addTab(view, QLatin1Char('[') + it.key() + QLatin1Char(']'));
        }
        view->addLogs(it.value());
    }
}

void LogsWidget::openLogDirectory()
{
    const Logger *logger = Logger::existingInstance();
    if (!logger)
        return;
    const QString folder = logger->logDirectory();
    if (folder.isEmpty())
        return;
    // A local-file URL, so that '#', '%' and blanks in the path survive.
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace logger
