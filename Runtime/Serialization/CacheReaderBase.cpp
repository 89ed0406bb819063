/*
 * Supplies what a cache inherits unless it overrides it: a memory address request that logs an
 * error and yields null, and a sink that does not write in the background.
 */
#include "Runtime/Serialization/CacheReaderBase.h"

#include "Foundation/Logging/Log.h"

namespace morix
{
CacheReaderBase::~CacheReaderBase() = default;

const uint8_t* CacheReaderBase::GetAddressOfMemory()
{
    MORIX_LOG_ERROR("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

CacheWriterBase::~CacheWriterBase() = default;

bool CacheWriterBase::WritesInBackground() const { return false; }

uint8_t* CacheWriterBase::GetAddressOfMemory()
{
    MORIX_LOG_ERROR("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}
} // namespace morix
