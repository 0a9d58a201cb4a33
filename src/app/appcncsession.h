#pragma once

#include "machine/cncsession.h"

class MainSettings;

// The application's session of one identified controller: it lives as long
// as the identified connection and keeps the active executive node in line
// with the tool mode the controller reports.
class AppCncSession : public CncSession
{
    Q_OBJECT
public:
    // settings is borrowed and must outlive the session.
    AppCncSession(controller::Controller *controller, MainSettings *settings);
    ~AppCncSession() override;

    MainSettings *settings() const { return m_settings; }

private:
    MainSettings *m_settings;
};
