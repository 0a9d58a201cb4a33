// Headers that nearly every test suite pulls in; compiled once for all of
// them. Qt Test's module header brings the whole of Qt Core with it.
#pragma once

#include <QSignalSpy>
#include <QtTest>
