/*
 * Creates the context without a QObject parent, leaving its lifetime to shared owners.
 */
#include "executioncontext.h"

ExecutionContext::ExecutionContext()
    : QObject(nullptr)
{ }

ExecutionContext::~ExecutionContext() = default;
