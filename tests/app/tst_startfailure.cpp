#include "app/application.h"
#include "support/tempapplicationdirectory.h"
#include "support/tempdatalocation.h"

#include <QDir>
#include <QTest>

#include <memory>

// An application whose database cannot open: whatever runs the event loop
// before the program ends (the message box that tells the operator does)
// must not build anything on the missing database.
class tst_StartFailure : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void postedInitialisationBuildsNothing()
    {
        Application *application = Application::instance();
        QVERIFY(!application->isStarted());
        QVERIFY(!application->database());
        // The posted initialisation, then the posted show.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!application->isInitializing());
        QVERIFY(!application->mainWindow());
        QVERIFY(!application->managers());
    }
};

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    support::TemporaryApplicationDirectory folder;
    support::TemporaryDataLocation data;
    if (!QDir(folder.path()).mkdir(QStringLiteral("config.db")))
        return 2;
    auto application = std::make_unique<Application>(argc, argv);
    tst_StartFailure test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startfailure.moc"
