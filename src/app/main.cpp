#include "application.h"
#include "gui/virtualkeyboard.h"
#include "terminationsignals.h"

int main(int argc, char *argv[])
{
    software_keyboard::VirtualKeyboard::prepareEnvironment();
    TerminationSignals::catchSignals();
    auto *application = new Application(argc, argv);
    // It has told the operator why.
    if (!application->isStarted()) {
        delete application;
        return 1;
    }
    int exitCode = 0;
    {
        // Gone before the application, whose event loop watches it.
        TerminationSignals terminationSignals;
        exitCode = Application::exec();
    }
    delete application;
    return exitCode;
}
