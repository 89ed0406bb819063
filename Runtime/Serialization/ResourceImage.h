#pragma once
// The in-memory copy of a whole companion resource file that object data points into.
// Loaded once when made; read-only afterwards, so any thread may read its bytes.

#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
class ResourceImage
{
public:
    // Loads the whole file; a file that cannot be read completely is logged and keeps its
    // buffer.
    explicit ResourceImage(const String& path);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }

private:
    uint8_t* m_Data = nullptr;
    uint32_t m_Size = 0;
};
} // namespace morix
