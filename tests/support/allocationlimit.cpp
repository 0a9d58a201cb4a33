/*
 * Starts the test's own executable again with a memory limit passed in an environment variable.
 * runChild() sets the variable and waits for the verdict; in the child, isChild() finds it and,
 * unless AddressSanitizer enforces the limit, caps the address space itself.
 */
#include "allocationlimit.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <sys/resource.h>
#include <unistd.h>

namespace support {

namespace {

const char childVariable[] = "CNC_ALLOCATION_LIMIT_MB";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif
#else
constexpr bool underAddressSanitizer = false;
#endif

// The process's mapped address space in bytes, 0 when unknown.
rlim_t mappedBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The first field of statm is the total size in pages: 5000 pages of 4096 bytes give 20480000.
    const QByteArray pages = statm.readAll().split(' ').value(0);
    return rlim_t(pages.toULongLong()) * rlim_t(sysconf(_SC_PAGESIZE));
}

bool capAddressSpace(int megabytes)
{
    const rlim_t mapped = mappedBytes();
    if (mapped == 0)
        return false;
    rlimit limit {};
    // Reads the present limits first so that the hard limit is passed back unchanged; only the
    // soft one moves.
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = mapped + rlim_t(megabytes) * 1024 * 1024;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace

bool AllocationLimit::isChild()
{
    // A static, so the cap is set once. Measuring again on a later call would add the megabytes to
    // a mapping that had grown meanwhile.
    static const bool child = [] {
        const int megabytes = qEnvironmentVariableIntValue(childVariable);
        if (megabytes <= 0)
            return false;
        // Going on without a cap would let the test allocate freely, so the child ends here and
        // its parent sees a failure.
        if (!underAddressSanitizer && !capAddressSpace(megabytes))
            qFatal("The address space of the child could not be limited");
        return true;
    }();
    return child;
}

bool AllocationLimit::runChild(const char *testFunction, int megabytes, QByteArray *output)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childVariable), QString::number(megabytes));
    if (underAddressSanitizer) {
        QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
        if (!options.isEmpty())
            options += QLatin1Char(':');
        options += QStringLiteral("allocator_may_return_null=1:max_allocation_size_mb=%1")
                       .arg(megabytes);
        environment.insert(QStringLiteral("ASAN_OPTIONS"), options);
    }
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { QString::fromLatin1(testFunction) });
    // Waits without a time limit; false here includes a child that did not start.
    const bool finished = child.waitForFinished(-1);
    *output = child.readAll();
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

bool AllocationLimit::createSparseFile(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

} // namespace support
