#pragma once

#include "util/error.h"

namespace support {

// An error category of the tests' own; its message names the code.
class TestCategory : public error::CategoryBase<TestCategory>
{
public:
    QString message(const error::Error &error) const override
    {
        return QStringLiteral("test error %1").arg(error.code());
    }

    static const TestCategory *instance()
    {
        static const TestCategory category;
        return &category;
    }
};

inline error::Error testError(int code) { return error::Error(code, TestCategory::instance()); }

} // namespace support
