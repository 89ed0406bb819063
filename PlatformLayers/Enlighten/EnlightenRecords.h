#pragma once
// The kit's data records as the GI data files deliver them, with the meaning this kit gives
// their blocks, and the checks that hold a record's blocks against the counts they describe.
// The engine's readers fill a record's head by copying its bytes and each kept block into its
// slot; the kit reads nothing past a block it has not checked.
//
// Block contents (all little-endian, 32-bit words):
//   input workspace  block 0: per cluster a ClusterRecord; block 1: per cluster an InputPoint;
//                    blocks 2 and 3 unused
//   visibility       a VisibilityHead, then n x n form factors F[i][j] (row i gathers into i)
//   system core      head: RadSystemCoreHead; slot 0: per output texel its cluster (-1 none);
//                    slot 2: per cluster its normal (three floats); slots 1 and 3 stay empty
//   material data    block 0: per cluster its material GUID; block 1: per cluster its default
//                    albedo (three floats)
//   probe-set core   head: RadProbeSetCoreHead; block 0: per probe, per cluster seen, nine SH
//                    transfer coefficients; block 1: per probe its sky visibility; block 2: the
//                    systems it sees (ProbeSetSource), whose clusters block 0 runs over in order

#include "PlatformLayers/Enlighten/GeoCore.h"

namespace Enlighten
{
constexpr uint32_t kBlobMagic = 0xAD105174u;
constexpr uint32_t kInputWorkspaceVersion = 17;
constexpr uint32_t kClusterAlbedoWorkspaceMaterialDataVersion = 12;
constexpr uint32_t kRadSystemCoreVersion = 37;
constexpr uint32_t kRadProbeSetCoreVersion = 40;

struct DataBlock
{
    void* m_Data = nullptr;
    int32_t m_Length = 0;
    uint16_t m_DataType = 0;
    uint16_t m_PlatformCode = 0;
};

struct ClusterRecord
{
    float position[3];
    float normal[3];
    float area;
    int32_t albedoRect[4]; // x, y, width, height in the albedo texture
};
static_assert(sizeof(ClusterRecord) == 44);

struct InputPoint
{
    float position[3];
    float normal[3];
};
static_assert(sizeof(InputPoint) == 24);

struct InputWorkspace
{
    Geo::GeoGuid m_SystemId = Geo::GeoGuid::Invalid; // the 16-byte head
    DataBlock m_Blocks[4];
};
constexpr size_t kInputWorkspaceHeadBytes = 16;

struct ClusterAlbedoWorkspaceMaterialData
{
    Geo::GeoGuid m_SystemId = Geo::GeoGuid::Invalid; // the 16-byte head
    DataBlock m_Blocks[2];
};
constexpr size_t kClusterAlbedoWorkspaceMaterialDataHeadBytes = 16;

struct RadSystemCoreHead
{
    Geo::GeoGuid m_SystemId = Geo::GeoGuid::Invalid;
    int32_t m_OutputWidth = 0;
    int32_t m_OutputHeight = 0;
    int32_t m_ClusterCount = 0;
    int32_t m_Reserved[5] = {};
};
static_assert(sizeof(RadSystemCoreHead) == 48);

struct RadSystemCore
{
    RadSystemCoreHead m_Head;
    DataBlock m_Blocks[4];
};
constexpr size_t kRadSystemCoreHeadBytes = 48;

struct RadProbeSetCoreHead
{
    Geo::GeoGuid m_ProbeSetId = Geo::GeoGuid::Invalid;
    int32_t m_ProbeCount = 0;
    int32_t m_ClusterCount = 0;
    int32_t m_SourceCount = 0;
    int32_t m_Reserved[41] = {};
};
static_assert(sizeof(RadProbeSetCoreHead) == 192);

struct alignas(16) RadProbeSetCore
{
    RadProbeSetCoreHead m_Head;
    DataBlock m_Blocks[5];
};
constexpr size_t kRadProbeSetCoreHeadBytes = 192;

struct VisibilityHead
{
    int32_t m_ClusterCount;
    int32_t m_FormFactorBytes; // 4 x n x n
};

struct ProbeSetSource
{
    Geo::GeoGuid m_SystemId;
    int32_t m_ClusterCount;
    int32_t m_Reserved;
};
static_assert(sizeof(ProbeSetSource) == 24);

constexpr int kShCoefficients = 9;

// The checks. Each reports corrupt data through the error reporter (severity 16) and answers
// false when a block's length disagrees with the counts it describes.
int32_t GetClusterCount(const InputWorkspace* workspace); // -1 when the blocks disagree
bool CheckInputWorkspace(const InputWorkspace* workspace);
// bytes: the length of the visibility buffer when the caller knows it (-1: the head's word
// is trusted).
bool CheckVisibility(const void* visibility, int32_t clusterCount, int64_t bytes = -1);
bool CheckRadSystemCore(const RadSystemCore* core);
bool CheckMaterialData(const ClusterAlbedoWorkspaceMaterialData* materialData, int32_t clusterCount);
bool CheckRadProbeSetCore(const RadProbeSetCore* core);

// Block access after the checks.
inline const ClusterRecord* GetClusters(const InputWorkspace* w) { return static_cast<const ClusterRecord*>(w->m_Blocks[0].m_Data); }
inline const InputPoint* GetInputPoints(const InputWorkspace* w) { return static_cast<const InputPoint*>(w->m_Blocks[1].m_Data); }
inline const float* GetFormFactors(const void* visibility)
{
    return reinterpret_cast<const float*>(static_cast<const uint8_t*>(visibility) + sizeof(VisibilityHead));
}

// The texture sizes of a system core: which 0 is the output, 1 the albedo and emission
// textures (the same size in this kit).
bool GetTextureSize(const RadSystemCore* core, int which, int32_t& width, int32_t& height);

// Releases a record's blocks and the record (kit allocator).
void ReleaseBlocks(DataBlock* blocks, int count);
} // namespace Enlighten
