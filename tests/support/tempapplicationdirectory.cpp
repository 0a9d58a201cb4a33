/*
 * Points the application directory at a temporary folder for this object's lifetime, then resets
 * it to empty.
 */
#include "tempapplicationdirectory.h"

#include "util/applicationdirectory.h"

namespace support {

TemporaryApplicationDirectory::TemporaryApplicationDirectory()
{
    setApplicationDirectory(m_dir.path());
}

TemporaryApplicationDirectory::~TemporaryApplicationDirectory() { setApplicationDirectory({}); }

} // namespace support
