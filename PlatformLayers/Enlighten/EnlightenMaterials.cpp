/*
 * Builds and updates the per-cluster albedo and emission colours, inside memory blocks whose head
 * carries a magic and a count. Texture means go into the dynamic material workspace first, and the
 * Update functions copy them from there into the buffers. Directly set emissive colours also wait
 * in the workspace, so they reach the buffer at the next UpdateEmissiveBuffer. A material must be
 * registered with InitialiseMaterialEmissiveAsDynamic before SetMaterialEmissiveColour accepts it.
 * The end of the code holds the input lighting buffer and the debug point readers.
 */
#include "PlatformLayers/Enlighten/EnlightenMaterials.h"

#include "PlatformLayers/Enlighten/EnlightenJournal.h"

#include <cstring>

namespace Enlighten
{
namespace
{
// Each kind of object has its own magic, so a block passed as the wrong kind fails its check.
constexpr uint32_t kWorkspaceMagic = 0x57444d31; // "1MDW"
constexpr uint32_t kAlbedoMagic = 0x41424631;    // "1FBA"
constexpr uint32_t kEmissiveMagic = 0x45424631;  // "1FBE"
constexpr uint32_t kLightingMagic = 0x494c4231;  // "1BLI"

// Common start of the workspace and all three buffers, which lets the helpers below read the count
// through an untyped pointer.
struct BufferHead
{
    uint32_t magic;
    int32_t count;
};

struct DynamicEntry
{
    Geo::GeoGuid material;
    float colour[3];
    // Stays 0 from registration until the first colour is set, so that registering a material does
    // not replace its texture emission with black.
    int32_t active;
};

// Array data starts 16 bytes into every object. The workspace's own fields fill those bytes
// exactly; the buffers' 8-byte heads leave a gap.
float* Floats(void* head) { return reinterpret_cast<float*>(static_cast<uint8_t*>(head) + 16); }
const float* Floats(const void* head) { return reinterpret_cast<const float*>(static_cast<const uint8_t*>(head) + 16); }

// Derives the cluster count from the first block, which holds one 16-byte GUID per cluster: 48
// bytes means 3 clusters, 40 bytes is refused. The result is -1 or at least 1, never 0.
int32_t MaterialClusterCount(const ClusterAlbedoWorkspaceMaterialData* materialData)
{
    if (!materialData || materialData->m_Blocks[0].m_Length <= 0 || materialData->m_Blocks[0].m_Length % 16 != 0)
        return -1;
    int32_t count = materialData->m_Blocks[0].m_Length / 16;
    return CheckMaterialData(materialData, count) ? count : -1;
}

const Geo::GeoGuid* MaterialGuids(const ClusterAlbedoWorkspaceMaterialData* m)
{
    return static_cast<const Geo::GeoGuid*>(m->m_Blocks[0].m_Data);
}
// The second block holds three floats per cluster, in the same cluster order as the GUIDs.
const float* DefaultAlbedo(const ClusterAlbedoWorkspaceMaterialData* m) { return static_cast<const float*>(m->m_Blocks[1].m_Data); }
} // namespace

// Workspace memory: head, texture albedo means (3n), texture emission means (3n), dynamic
// entries (n).
struct DynamicMaterialWorkspace
{
    // The accessors compute offsets from head.count, so the head must be written before they are
    // called. With 4 clusters, albedo starts at byte 16, emission at 64 and the entries at 112.
    BufferHead head;
    // Number of entries in use; those past it are uninitialised memory.
    int32_t dynamicCount;
    int32_t hasAlbedo;
    float* Albedo() { return Floats(this); }
    const float* Albedo() const { return Floats(this); }
    float* Emission() { return Albedo() + 3 * head.count; }
    const float* Emission() const { return Albedo() + 3 * head.count; }
    DynamicEntry* Entries() { return reinterpret_cast<DynamicEntry*>(Emission() + 3 * head.count); }
    const DynamicEntry* Entries() const { return reinterpret_cast<const DynamicEntry*>(Emission() + 3 * head.count); }
};

// Buffer memory: head, cluster rectangles (4n int32), colours (3n).
struct AlbedoBuffer
{
    BufferHead head;
};
struct EmissiveBuffer
{
    BufferHead head;
};
// Holds no rectangles: its 3n colour floats begin directly at byte 16.
struct InputLightingBuffer
{
    BufferHead head;
};

namespace
{
// Also ties the workspace to its material data by cluster count. Bad material data counts as -1,
// which does not match the count of a created workspace.
bool ValidWorkspace(const DynamicMaterialWorkspace* w, const ClusterAlbedoWorkspaceMaterialData* m)
{
    return w && w->head.magic == kWorkspaceMagic && MaterialClusterCount(m) == w->head.count;
}

template<typename Buffer>
bool ValidBuffer(const Buffer* b, uint32_t magic, int32_t count)
{
    return b && b->head.magic == magic && b->head.count == count;
}

int32_t* Rects(void* buffer) { return reinterpret_cast<int32_t*>(Floats(buffer)); }
const int32_t* Rects(const void* buffer) { return reinterpret_cast<const int32_t*>(Floats(buffer)); }
// Skips the four rectangle values per cluster, using the count in the head. With 4 clusters, the
// colours start at byte 16 + 64 = 80.
float* Colours(void* buffer) { return Floats(buffer) + 4 * static_cast<BufferHead*>(buffer)->count; }
const float* Colours(const void* buffer) { return Floats(buffer) + 4 * static_cast<const BufferHead*>(buffer)->count; }

template<typename Buffer>
Buffer* CreateBuffer(const InputWorkspace* workspace, void* memory, uint32_t magic)
{
    // A negative count marks a workspace that cannot be used; zero is accepted and gives a buffer
    // with no clusters.
    int32_t count = GetClusterCount(workspace);
    if (count < 0 || !memory)
        return nullptr;
    auto* head = static_cast<BufferHead*>(memory);
    head->magic = magic;
    // Must be set before Colours is called below, which finds its offset from it.
    head->count = count;
    int32_t* rects = Rects(memory);
    const ClusterRecord* clusters = GetClusters(workspace);
    // Copying the rectangles into the buffer lets the texture functions work later without the
    // input workspace.
    for (int32_t i = 0; i < count; ++i)
        memcpy(rects + 4 * i, clusters[i].albedoRect, 16);
    memset(Colours(memory), 0, size_t(count) * 12);
    return static_cast<Buffer*>(memory);
}

size_t BufferSize(const InputWorkspace* workspace)
{
    int32_t count = GetClusterCount(workspace);
    // 28 bytes per cluster: 16 for the rectangle and 12 for the colour. 4 clusters need 128 bytes,
    // and 0 signals an unusable workspace.
    return count < 0 ? 0 : 16 + size_t(count) * 28;
}

// Mean of each cluster's rectangle, clipped to the texture; texel reads the texel's RGB.
template<typename ReadTexel>
bool MeansFromTexture(const void* buffer, const TextureParams& texture, int32_t bytesPerTexel, float* means, ReadTexel readTexel)
{
    // All checks come before the first write to means, so a refused texture leaves the earlier
    // means intact. The row size is compared in 64 bits so that the product cannot overflow, and a
    // negative row size fails too.
    if (!texture.m_Data || texture.m_Width <= 0 || texture.m_Height <= 0 ||
        int64_t(texture.m_RowBytes) < int64_t(texture.m_Width) * bytesPerTexel)
        return false;
    int32_t count = static_cast<const BufferHead*>(buffer)->count;
    const int32_t* rects = Rects(buffer);
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t* r = rects + 4 * i;
        int32_t x0 = r[0] < 0 ? 0 : r[0], y0 = r[1] < 0 ? 0 : r[1];
        // Rectangles are x, y, width, height, and the ends are 64-bit so that the sums cannot
        // overflow. With x = -2 and width 6 on a texture 3 wide, x0 is 0 and x1 goes from 4 to 3,
        // leaving 3 columns.
        int64_t x1 = int64_t(r[0]) + r[2], y1 = int64_t(r[1]) + r[3];
        if (x1 > texture.m_Width)
            x1 = texture.m_Width;
        if (y1 > texture.m_Height)
            y1 = texture.m_Height;
        double sum[3] = {0, 0, 0};
        int64_t texels = 0;
        // A rectangle wholly outside the texture gives an empty loop, so texels stays 0 and the
        // mean becomes the -1 marker.
        for (int64_t y = y0; y < y1; ++y)
            for (int64_t x = x0; x < x1; ++x, ++texels)
            {
                float rgb[3];
                readTexel(static_cast<const uint8_t*>(texture.m_Data) + y * texture.m_RowBytes + x * bytesPerTexel, rgb);
                for (int c = 0; c < 3; ++c)
                    sum[c] += rgb[c];
            }
        for (int c = 0; c < 3; ++c)
            means[3 * i + c] = texels > 0 ? float(sum[c] / double(texels)) : -1.0f; // -1: no texel, use the default
    }
    return true;
}
} // namespace

size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData)
{
    int32_t count = MaterialClusterCount(materialData);
    // 24 bytes per cluster cover the albedo and emission means, and there is room for one dynamic
    // entry per cluster.
    return count < 0 ? 0 : 16 + size_t(count) * (24 + sizeof(DynamicEntry));
}

DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* materialData, void* memory)
{
    int32_t count = MaterialClusterCount(materialData);
    if (count < 0 || !memory)
        return nullptr;
    auto* workspace = static_cast<DynamicMaterialWorkspace*>(memory);
    // Written first because Emission below depends on head.count.
    workspace->head = {kWorkspaceMagic, count};
    workspace->dynamicCount = 0;
    workspace->hasAlbedo = 0;
    // Starting from the default albedo makes UpdateAlbedoBuffer usable even if no albedo texture
    // is ever given.
    memcpy(workspace->Albedo(), DefaultAlbedo(materialData), size_t(count) * 12);
    memset(workspace->Emission(), 0, size_t(count) * 12);
    return workspace;
}

size_t CalcAlbedoBufferSize(const InputWorkspace* workspace) { return BufferSize(workspace); }
AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory)
{
    return CreateBuffer<AlbedoBuffer>(workspace, memory, kAlbedoMagic);
}
size_t CalcEmissiveBufferSize(const InputWorkspace* workspace) { return BufferSize(workspace); }
EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory)
{
    return CreateBuffer<EmissiveBuffer>(workspace, memory, kEmissiveMagic);
}

bool InitialiseAlbedoBufferFromTexture(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
                                       const TextureParams& texture, int precision, AlbedoBuffer* albedo)
{
    // The order matters: workspace->head is read for the buffer check only after ValidWorkspace
    // has ruled out null.
    if (precision != 1 || !ValidWorkspace(workspace, materialData) || !ValidBuffer(albedo, kAlbedoMagic, workspace->head.count))
        return false;
    float* means = workspace->Albedo();
    // Four bytes per texel, with alpha left unread. Bytes are scaled linearly, so 128 becomes
    // about 0.502, with no gamma curve applied.
    bool ok = MeansFromTexture(albedo, texture, 4, means, [](const uint8_t* texel, float rgb[3]) {
        for (int c = 0; c < 3; ++c)
            rgb[c] = float(texel[c]) / 255.0f;
    });
    if (!ok)
        return false;
    const float* defaults = DefaultAlbedo(materialData);
    // Byte colours cannot average below zero, so a negative value here can only be the marker for
    // a cluster without texels.
    for (int32_t i = 0; i < 3 * workspace->head.count; ++i)
        if (means[i] < 0.0f)
            means[i] = defaults[i];
    workspace->hasAlbedo = 1;
    return UpdateAlbedoBuffer(workspace, materialData, albedo);
}

bool InitialiseEmissiveBufferFromTexture(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
                                         const TextureParams& texture, int precision, EmissiveBuffer* emissive)
{
    if (precision != 1 || !ValidWorkspace(workspace, materialData) || !ValidBuffer(emissive, kEmissiveMagic, workspace->head.count))
        return false;
    float* means = workspace->Emission();
    // Eight bytes per texel hold four half-floats, of which the first three are used. memcpy
    // avoids assuming that the texel address is aligned for 16-bit reads.
    bool ok = MeansFromTexture(emissive, texture, 8, means, [](const uint8_t* texel, float rgb[3]) {
        for (int c = 0; c < 3; ++c)
        {
            uint16_t half;
            memcpy(&half, texel + 2 * c, 2);
            rgb[c] = Geo::HalfToFloat(half);
        }
    });
    if (!ok)
        return false;
    // Clusters without texels emit nothing. Half-floats can be negative, so a real mean below zero
    // is raised to 0 here as well.
    for (int32_t i = 0; i < 3 * workspace->head.count; ++i)
        if (means[i] < 0.0f)
            means[i] = 0.0f;
    return UpdateEmissiveBuffer(workspace, materialData, emissive);
}

bool UpdateAlbedoBuffer(const DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
                        AlbedoBuffer* albedo)
{
    if (!ValidWorkspace(workspace, materialData) || !ValidBuffer(albedo, kAlbedoMagic, workspace->head.count))
        return false;
    // Copies the workspace's means as they stand; the dynamic entries affect emission alone.
    memcpy(Colours(albedo), workspace->Albedo(), size_t(workspace->head.count) * 12);
    return true;
}

bool UpdateEmissiveBuffer(const DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
                          EmissiveBuffer* emissive)
{
    if (!ValidWorkspace(workspace, materialData) || !ValidBuffer(emissive, kEmissiveMagic, workspace->head.count))
        return false;
    int32_t count = workspace->head.count;
    float* colours = Colours(emissive);
    // Each update starts again from the texture means, so repeated calls do not accumulate and a
    // set colour replaces the emission instead of adding to it.
    memcpy(colours, workspace->Emission(), size_t(count) * 12);
    const Geo::GeoGuid* materials = MaterialGuids(materialData);
    const DynamicEntry* entries = workspace->Entries();
    for (int32_t e = 0; e < workspace->dynamicCount; ++e)
    {
        if (!entries[e].active)
            continue;
        // Several clusters may share a material, so the search goes on after a match. Registration
        // keeps one entry per material, so the order of entries does not affect the result.
        for (int32_t i = 0; i < count; ++i)
            if (materials[i] == entries[e].material)
                memcpy(colours + 3 * i, entries[e].colour, 12);
    }
    return true;
}

size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData)
{
    int32_t count = MaterialClusterCount(materialData);
    // Returns 16 even for unusable material data, so the caller gets a size it can allocate. The
    // functions that take this scratch memory test it for null.
    return count < 0 ? 16 : 16 + size_t(count) * 4;
}

namespace
{
// The returned pointer leads into the workspace's own memory, so writing through it changes the
// stored entry.
DynamicEntry* FindEntry(DynamicMaterialWorkspace* workspace, const Geo::GeoGuid& material)
{
    DynamicEntry* entries = workspace->Entries();
    for (int32_t e = 0; e < workspace->dynamicCount; ++e)
        if (entries[e].material == material)
            return &entries[e];
    return nullptr;
}

bool HasMaterial(const ClusterAlbedoWorkspaceMaterialData* materialData, int32_t count, const Geo::GeoGuid& material)
{
    const Geo::GeoGuid* materials = MaterialGuids(materialData);
    for (int32_t i = 0; i < count; ++i)
        if (materials[i] == material)
            return true;
    return false;
}
} // namespace

bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
                                         const Geo::GeoGuid& material, const Geo::GeoGuid&, const Geo::GeoGuid&, void* scratch)
{
    // JournalCall comes first so that the call is recorded whatever its arguments are; true from
    // it means that the call has been told to fail.
    if (JournalCall("InitialiseMaterialEmissiveAsDynamic", material) || !scratch || !ValidWorkspace(workspace, materialData) || !HasMaterial(materialData, workspace->head.count, material))
        return false;
    // Registering again succeeds and keeps the colour and active state already there.
    if (FindEntry(workspace, material))
        return true;
    // The entry array has room for one entry per cluster, so this check keeps the write below
    // inside the workspace's memory.
    if (workspace->dynamicCount >= workspace->head.count)
        return false;
    DynamicEntry& entry = workspace->Entries()[workspace->dynamicCount++];
    entry.material = material;
    entry.colour[0] = entry.colour[1] = entry.colour[2] = 0.0f;
    entry.active = 0;
    return true;
}

bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
                               const Geo::GeoGuid& material, const Geo::GeoGuid&, const Geo::GeoGuid&, const LinearColour& colour,
                               void* scratch)
{
    if (JournalCall("SetMaterialEmissiveColour", material) || !scratch || !ValidWorkspace(workspace, materialData))
        return false;
    // Fails for a material that was not registered first. The colour goes into the workspace
    // alone, and its alpha is dropped.
    DynamicEntry* entry = FindEntry(workspace, material);
    if (!entry)
        return false;
    entry->colour[0] = colour.r;
    entry->colour[1] = colour.g;
    entry->colour[2] = colour.b;
    entry->active = 1;
    return true;
}

int32_t GetBufferClusterCount(const AlbedoBuffer* albedo) { return albedo && albedo->head.magic == kAlbedoMagic ? albedo->head.count : 0; }
const float* GetAlbedoColours(const AlbedoBuffer* albedo) { return GetBufferClusterCount(albedo) > 0 ? Colours(albedo) : nullptr; }
int32_t GetBufferClusterCount(const EmissiveBuffer* emissive)
{
    return emissive && emissive->head.magic == kEmissiveMagic ? emissive->head.count : 0;
}
const float* GetEmissiveColours(const EmissiveBuffer* emissive)
{
    return GetBufferClusterCount(emissive) > 0 ? Colours(emissive) : nullptr;
}

// Allocates and fills the buffer; the caller then owns it and gives it back through
// ReleaseInputLightingBuffer. rgb must hold 3 floats per point, and is not read when pointCount is
// 0. 10 points take 16 + 120 = 136 bytes.
InputLightingBuffer* CreateInputLightingBuffer(int32_t pointCount, const float* rgb, const char* what)
{
    if (pointCount < 0)
        return nullptr;
    void* memory = GEO_ALIGNED_MALLOC(16 + size_t(pointCount) * 12, 16, what);
    if (!memory)
        return nullptr;
    auto* buffer = static_cast<InputLightingBuffer*>(memory);
    buffer->head = {kLightingMagic, pointCount};
    if (pointCount > 0)
        memcpy(Floats(memory), rgb, size_t(pointCount) * 12);
    return buffer;
}

void ReleaseInputLightingBuffer(InputLightingBuffer* buffer, const char* what) { GEO_ALIGNED_FREE(buffer, what); }

int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace)
{
    int32_t count = GetClusterCount(workspace);
    // An unusable workspace reports 0 points, so the range check in GetInputWorkspaceDebugPoint
    // refuses every index for it.
    return count < 0 ? 0 : count;
}

bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, DebugPoint* point, int32_t index)
{
    if (!point || index < 0 || index >= GetNumberOfPointsInInputWorkspace(workspace))
        return false;
    const InputPoint& input = GetInputPoints(workspace)[index];
    memcpy(point->m_Position, input.position, 12);
    memcpy(point->m_Normal, input.normal, 12);
    return true;
}

bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, LitDebugPoint* point, int32_t index,
                                    const InputLightingBuffer* lighting)
{
    // The point is filled in before the index is checked against the lighting count. On a false
    // result m_Point may therefore have been written, while m_Colour has not.
    if (!point || !lighting || lighting->head.magic != kLightingMagic || !GetInputWorkspaceDebugPoint(workspace, &point->m_Point, index) ||
        index >= lighting->head.count)
        return false;
    memcpy(point->m_Colour, Floats(lighting) + 3 * index, 12);
    return true;
}
} // namespace Enlighten
