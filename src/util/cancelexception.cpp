/*
 * Returns a literal, so the text outlives the exception.
 */
#include "cancelexception.h"

const char *CancelException::what() const noexcept { return "Operation was cancelled"; }
