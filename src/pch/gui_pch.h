// Headers of the widget layers, tests and benchmarks; compiled once.
#pragma once

#include "core_pch.h"

#include <QWidget>
