#pragma once

#include <QByteArray>
#include <QString>

namespace support {

// Runs one test function again in a child process of the test's executable
// in which a large allocation fails, so that the code under test meets
// std::bad_alloc without the test process running out of memory.
//
// Under AddressSanitizer, whose shadow memory rules out a limit on the
// address space, the child's allocator refuses single allocations above the
// limit; otherwise the child's address space is capped at what it has mapped
// plus the limit.
class AllocationLimit
{
public:
    // True in the child; there the cap is in place once this has been asked.
    static bool isChild();

    // In the parent: runs testFunction in a child limited to megabytes more.
    // True when the child's run passed; output receives what it printed.
    static bool runChild(const char *testFunction, int megabytes, QByteArray *output);

    // A file of the given size that takes no room on disk (it is sparse), so
    // that reading it asks for that much memory. False when not made.
    static bool createSparseFile(const QString &path, qint64 size);
};

} // namespace support

// In a test function: outside the child, runs the function again in a child
// limited to megabytes more and ends with the child's verdict; inside it,
// the function goes on under the limit.
#define CNC_RUN_UNDER_ALLOCATION_LIMIT(megabytes)                                                  \
    do {                                                                                           \
        if (!support::AllocationLimit::isChild()) {                                                \
            QByteArray childOutput;                                                                \
            QVERIFY2(support::AllocationLimit::runChild(                                           \
                         QTest::currentTestFunction(), megabytes, &childOutput),                   \
                childOutput.constData());                                                          \
            return;                                                                                \
        }                                                                                          \
    } while (false)
