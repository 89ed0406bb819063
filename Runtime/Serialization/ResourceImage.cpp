/*
 * Reads a whole file into one 16-byte aligned block when the image is made and frees the block
 * with it. Each failure clears one flag instead of leaving early, so the bytes that never arrived
 * are always zeroed.
 */
#include "Runtime/Serialization/ResourceImage.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VfsHandler.h"

namespace morix
{
ResourceImage::ResourceImage(const String& path)
{
    VfsFile file;
    bool complete = file.OpenPath(path.c_str(), kVfsOpenRead, kVfsOpenEngineFile);
    const uint64_t length = complete ? file.Size() : 0;
    if (length > UINT32_MAX)
    {
        MORIX_LOG_ERROR("Resource image '%s' of %llu bytes is too large", path.c_str(), static_cast<unsigned long long>(length));
        complete = false;
    }
    else
        m_Size = static_cast<uint32_t>(length);

    // A file that is empty or did not open still gets a one-byte block, so null means only that
    // the allocation failed.
    m_Data = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(kMemResource, m_Size != 0 ? m_Size : 1, 16));
    if (m_Data == nullptr)
    {
        m_Size = 0;
        complete = false;
    }
    uint64_t done = 0;
    while (complete && done < m_Size)
    {
        uint64_t count = 0;
        // A read that succeeds with no bytes must end the loop, or it would never finish.
        if (!file.ReadAt(done, m_Size - done, m_Data + done, &count) || count == 0)
            complete = false;
        done += count;
    }
    if (m_Data != nullptr && done < m_Size)
        std::memset(m_Data + done, 0, m_Size - done);
    file.Close();
    if (!complete)
        MORIX_LOG_ERROR("Resource image couldn't be loaded completely");
}

ResourceImage::~ResourceImage()
{
    if (m_Data != nullptr)
        MORIX_FREE(kMemResource, m_Data);
}
} // namespace morix
