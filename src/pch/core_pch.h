// Headers that nearly every non-widget translation unit pulls in; compiled once.
#pragma once

#include <QtCore/QtCore>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>
