#pragma once

#include <exception>

// Thrown out of a long task's work once its cancellation was requested; the
// operation that started the work catches it and reports the cancellation.
class CancelException : public std::exception
{
public:
    // "Operation was cancelled".
    const char *what() const noexcept override;
};
