#include "frmmain.h"

#include "app/gui/dynamicorientation.h"
#include "app/gui/thememanager.h"
#include "logger/logger.h"
#include "scripting/scriptvars.h"
#include "settings/database/scriptvarssettings.h"
#include "settings/mainsettings.h"
#include "util/postable.h"

#include <QCloseEvent>
#include <QCoreApplication>

frmMain::frmMain(MainSettings *settings, QWidget *parent)
    : QMainWindow(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QCoreApplication::applicationName());
    // The log window will start the log thread; until it exists, the window does.
    logger::Logger::instance(qApp)->start();
    initScriptVars();
    // The theme is applied once the services are built, when this runs.
    postToThread(this, [] {
        if (ThemeManager *theme = ThemeManager::instance())
            theme->refresh();
    });
    // A quit that does not close the window (a termination signal) still
    // keeps what the operator changed.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &frmMain::saveSettings);
    // Panels find it among the window's children to learn the orientation.
    auto *orientation = new DynamicOrientation(this);
    orientation->start(this);
}

frmMain::~frmMain() = default;

void frmMain::closeEvent(QCloseEvent *event)
{
    saveSettings();
    QMainWindow::closeEvent(event);
}

void frmMain::initScriptVars()
{
    m_scriptVars = new ScriptVars(this);
    const QHash<QString, QVariant> stored = ScriptVarsSettings().vars();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        m_scriptVars->setVar(it.key(), it.value());
    // Connected only now: what was just read is not written back.
    connect(m_scriptVars, &ScriptVars::varChanged, this,
        [](const QString &name, const QVariant &value) {
            ScriptVarsSettings().setVar(name, value);
        });
}

void frmMain::saveSettings() { m_settings->save(); }
