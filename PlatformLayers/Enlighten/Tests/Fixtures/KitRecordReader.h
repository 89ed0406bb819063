#pragma once
// Reads GI data file bytes into the kit's records as the engine's loaders do (magic, version,
// head bytes copied, blocks into their slots; the core's blocks 2 and 4 skipped), so that the
// kit's tests and fuzz target run on the writer's files without the engine. Blocks are
// allocated through the kit allocator; FreeRecords releases them.

#include "PlatformLayers/Enlighten/EnlightenRecords.h"

#include <cstring>
#include <vector>

namespace KitRecordReader
{
// in reads bytes of streamBytes bytes in all: a block's stored length is checked against what
// remains before anything is allocated for it.
inline bool ReadBlock(Geo::IGeoInputStream& in, size_t streamBytes, Enlighten::DataBlock* slot)
{
    uint16_t type = 0, platform = 0;
    int32_t length = 0;
    if (in.Read(&type, 2, 1) != 1 || in.Read(&platform, 2, 1) != 1 || in.Read(&length, 4, 1) != 1 || length < 0)
        return false;
    const int64_t position = in.GetPosition();
    if (position < 0 || size_t(position) > streamBytes || size_t(length) > streamBytes - size_t(position))
        return false;
    if (!slot)
        return in.Skip(length);
    slot->m_DataType = type;
    slot->m_PlatformCode = platform;
    slot->m_Length = length;
    if (length == 0)
        return true;
    slot->m_Data = GEO_ALIGNED_MALLOC(size_t(length), 16, "DataBlock");
    return slot->m_Data && in.Read(slot->m_Data, 1, size_t(length)) == size_t(length);
}

// head: the record's head bytes; slots: per file block its slot, null to skip it.
inline bool ReadBlob(const std::vector<uint8_t>& bytes, uint32_t version, void* head, size_t headBytes,
                     std::vector<Enlighten::DataBlock*> slots)
{
    Geo::MemoryInputStream in(bytes.data(), bytes.size());
    uint32_t magic = 0, fileVersion = 0;
    if (in.Read(&magic, 4, 1) != 1 || in.Read(&fileVersion, 4, 1) != 1 || magic != Enlighten::kBlobMagic || fileVersion != version)
        return false;
    if (in.Read(head, 1, headBytes) != headBytes)
        return false;
    for (Enlighten::DataBlock* slot : slots)
        if (!ReadBlock(in, bytes.size(), slot))
            return false;
    return in.IsOk();
}

struct Records
{
    Enlighten::InputWorkspace workspace;
    Enlighten::RadSystemCore core;
    Enlighten::ClusterAlbedoWorkspaceMaterialData material;
    Enlighten::RadProbeSetCore probes;
    void* visibility = nullptr;
    int64_t visibilityBytes = 0;
    std::vector<float> probePositions;

    Records() = default;
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;
    ~Records()
    {
        Enlighten::ReleaseBlocks(workspace.m_Blocks, 4);
        Enlighten::ReleaseBlocks(core.m_Blocks, 4);
        Enlighten::ReleaseBlocks(material.m_Blocks, 2);
        Enlighten::ReleaseBlocks(probes.m_Blocks, 5);
        GEO_ALIGNED_FREE(visibility, "Visibility");
    }

    bool ReadInputWorkspace(const std::vector<uint8_t>& bytes)
    {
        auto* b = workspace.m_Blocks;
        return ReadBlob(bytes, Enlighten::kInputWorkspaceVersion, &workspace.m_SystemId, 16, {b, b + 1, b + 2, b + 3});
    }
    bool ReadCore(const std::vector<uint8_t>& bytes)
    {
        auto* b = core.m_Blocks;
        return ReadBlob(bytes, Enlighten::kRadSystemCoreVersion, &core.m_Head, 48, {b, nullptr, b + 2, nullptr});
    }
    bool ReadMaterial(const std::vector<uint8_t>& bytes)
    {
        auto* b = material.m_Blocks;
        return ReadBlob(bytes, Enlighten::kClusterAlbedoWorkspaceMaterialDataVersion, &material.m_SystemId, 16, {b, b + 1});
    }
    bool ReadProbes(const std::vector<uint8_t>& bytes)
    {
        auto* b = probes.m_Blocks;
        return ReadBlob(bytes, Enlighten::kRadProbeSetCoreVersion, &probes.m_Head, 192, {b, b + 1, b + 2, b + 3, b + 4});
    }
    bool ReadVisibility(const std::vector<uint8_t>& bytes)
    {
        int32_t length = 0;
        if (bytes.size() < 4)
            return false;
        memcpy(&length, bytes.data(), 4);
        if (length < 0 || size_t(length) > bytes.size() - 4)
            return false;
        visibility = GEO_ALIGNED_MALLOC(size_t(length), 16, "Visibility");
        memcpy(visibility, bytes.data() + 4, size_t(length));
        visibilityBytes = length;
        return true;
    }
    bool ReadProbePositions(const std::vector<uint8_t>& bytes)
    {
        uint32_t count = 0;
        if (bytes.size() < 4)
            return false;
        memcpy(&count, bytes.data(), 4);
        if ((bytes.size() - 4) / 16 < count)
            return false;
        probePositions.resize(size_t(count) * 4);
        memcpy(probePositions.data(), bytes.data() + 4, size_t(count) * 16);
        return true;
    }
};
} // namespace KitRecordReader
