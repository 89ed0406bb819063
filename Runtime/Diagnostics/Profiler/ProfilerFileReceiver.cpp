/*
 * Sends a receiver's stream to a file by supplying the Write that the base class calls for the
 * header and the blocks.
 */
#include "Runtime/Diagnostics/Profiler/ProfilerFileReceiver.h"

#include "Runtime/Files/VfsHandler.h"

namespace morix
{
ProfilerFileReceiver::ProfilerFileReceiver(ProfilerCore* core, ProfilerSamplerRegistry* registry, ProfilerDispatcher& dispatcher)
    : ProfilerReceiver(core, registry, dispatcher)
{
}

ProfilerFileReceiver::~ProfilerFileReceiver()
{
    // The base destructor would be too late: by then this class's Write and m_File are gone.
    FinishStream();
    m_File.Close();
}

bool ProfilerFileReceiver::Open(const VfsEntry& entry)
{
    if (!m_File.Open(entry, kVfsOpenWrite, kVfsOpenFlagsNone))
        return false;
    return WriteStreamHeader();
}

bool ProfilerFileReceiver::Write(const void* bytes, uint32_t size)
{
    uint64_t written = 0;
    return m_File.Write(size, bytes, &written) && written == size;
}
} // namespace morix
