#pragma once

#include "services/control/ioverriding.h"
#include "services/mainproviderinheritable.h"

class FeedOverrde;
class RapidOverrde;
class SpindleOverrde;
class ThcRate;
class ThcMinFeedRate;
class ThcMinHeight;
class ThcMaxHeight;

// Brings the controller's overrides to the operator's values, one real-time
// byte per status report, and again at every new controller session. The
// wanted values start from the interface state, which is read once and never
// written here.
class Overriding : public IOverriding, public MainProviderInheritable
{
    Q_OBJECT

public:
    explicit Overriding(QObject *parent = nullptr);
    ~Overriding() override;

    AOverridingValue *feed() const override;
    AOverridingValue *rapid() const override;
    AOverridingValue *spindle() const override;
    AOverridingValue *thcRate() const override;
    AOverridingValue *thcMinFeedRate() const override;
    AOverridingValue *thcMinHeight() const override;
    AOverridingValue *thcMaxHeight() const override;

protected:
    // Creates the seven values and binds them to the controller.
    void onInitDone() override;

private:
    void updateThcDefaults();

    FeedOverrde *m_feed = nullptr;
    RapidOverrde *m_rapid = nullptr;
    SpindleOverrde *m_spindle = nullptr;
    ThcRate *m_thcRate = nullptr;
    ThcMinFeedRate *m_thcMinFeedRate = nullptr;
    ThcMinHeight *m_thcMinHeight = nullptr;
    ThcMaxHeight *m_thcMaxHeight = nullptr;
};
