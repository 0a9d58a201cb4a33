#include "services/control/overriding.h"

Overriding::Overriding(QObject *parent)
    : IOverriding(parent)
{ }

Overriding::~Overriding() = default;

AOverridingValue *Overriding::feed() const { return nullptr; }
AOverridingValue *Overriding::rapid() const { return nullptr; }
AOverridingValue *Overriding::spindle() const { return nullptr; }
AOverridingValue *Overriding::thcRate() const { return nullptr; }
AOverridingValue *Overriding::thcMinFeedRate() const { return nullptr; }
AOverridingValue *Overriding::thcMinHeight() const { return nullptr; }
AOverridingValue *Overriding::thcMaxHeight() const { return nullptr; }

void Overriding::onInitDone() { }

void Overriding::updateThcDefaults() { }
