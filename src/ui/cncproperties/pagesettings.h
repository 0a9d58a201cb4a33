#pragma once

#include <functional>

class QObject;

namespace controller {
class CncDataProxyProvider;
class CncInfo;
} // namespace controller

namespace controller::config {
class Config;
}

// A present key's text as the properties pages read it: checked for its form
// (which only logs), then converted; a text that does not convert reads as 0.
int intSetting(const controller::config::Config *config, int key);
double doubleSetting(const controller::config::Config *config, int key);

// What a port page does with its controller: each configuration difference
// to load and each change of the board information to refresh (with the
// information the provider holds at that moment), the page as context;
// then refresh and load the whole configuration once.
void followController(QObject *page, controller::CncDataProxyProvider *provider,
    const std::function<void(const controller::config::Config *)> &load,
    const std::function<void(const controller::CncInfo *)> &refresh);
