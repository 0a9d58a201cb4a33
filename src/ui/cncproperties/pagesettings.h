#pragma once

namespace controller::config {
class Config;
}

// A present key's text as the properties pages read it: checked for its form
// (which only logs), then converted; a text that does not convert reads as 0.
int intSetting(const controller::config::Config *config, int key);
double doubleSetting(const controller::config::Config *config, int key);
