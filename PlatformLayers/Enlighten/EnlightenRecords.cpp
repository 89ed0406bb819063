/*
 * Compares the blocks of loaded lighting records with the sizes their own counts call for, and
 * frees blocks again. The checks share one length test and one reporting helper, and stop at the
 * first mismatch. They have to run before a block is read through the typed accessors, which cast
 * without looking. A null workspace, core or material record fails without a report.
 */
#include "PlatformLayers/Enlighten/EnlightenRecords.h"

#include <cstring>

namespace Enlighten
{
namespace
{
bool BlockHolds(const DataBlock& block, int64_t bytes)
{
    if (bytes == 0)
        return block.m_Length == 0 || block.m_Data != nullptr;
    // The length is widened to 64 bits, so a size too large for 32 bits compares unequal instead
    // of wrapping into a match.
    return block.m_Data != nullptr && int64_t(block.m_Length) == bytes;
}

bool Corrupt(const char* what, const char* detail)
{
    Geo::GeoReportError(Geo::Severity::Error, "%s: corrupt data (%s)", what, detail);
    return false;
}
} // namespace

int32_t GetClusterCount(const InputWorkspace* workspace)
{
    if (!workspace)
        return -1;
    const DataBlock& clusters = workspace->m_Blocks[0];
    // The length must be a whole number of records: 88 bytes give 2 clusters, 90 are refused.
    // Block 1 must then hold 2 x 24 = 48 bytes.
    if (clusters.m_Length <= 0 || clusters.m_Data == nullptr || clusters.m_Length % int32_t(sizeof(ClusterRecord)) != 0)
        return -1;
    int32_t count = clusters.m_Length / int32_t(sizeof(ClusterRecord));
    if (!BlockHolds(workspace->m_Blocks[1], int64_t(count) * int64_t(sizeof(InputPoint))))
        return -1;
    return count;
}

bool CheckInputWorkspace(const InputWorkspace* workspace)
{
    if (!workspace)
        return false;
    if (GetClusterCount(workspace) < 0)
        return Corrupt("InputWorkspace", "cluster and input-point blocks disagree");
    return true;
}

// A negative length skips both length tests, which leaves the head's own byte count to go by.
// Three clusters need 4 x 3 x 3 = 36 form-factor bytes, so a known length has to be 8 + 36 = 44.
bool CheckVisibility(const void* visibility, int32_t clusterCount, int64_t bytes)
{
    if (!visibility || (bytes >= 0 && bytes < int64_t(sizeof(VisibilityHead))))
        return Corrupt("Visibility", "missing");
    VisibilityHead head;
    memcpy(&head, visibility, sizeof(head));
    // A count past 2^30 could not be squared in 64 bits, nor fit its bytes in the 32-bit length.
    if (head.m_ClusterCount != clusterCount || clusterCount < 0 || clusterCount > (1 << 30) ||
        int64_t(head.m_FormFactorBytes) != 4 * int64_t(clusterCount) * int64_t(clusterCount))
        return Corrupt("Visibility", "form factors disagree with the cluster count");
    if (bytes >= 0 && bytes != int64_t(sizeof(VisibilityHead)) + int64_t(head.m_FormFactorBytes))
        return Corrupt("Visibility", "the buffer is not as long as its head says");
    return true;
}

bool CheckRadSystemCore(const RadSystemCore* core)
{
    if (!core)
        return false;
    const RadSystemCoreHead& head = core->m_Head;
    if (head.m_OutputWidth <= 0 || head.m_OutputHeight <= 0 || head.m_ClusterCount <= 0 || head.m_OutputWidth > 16384 ||
        head.m_OutputHeight > 16384)
        return Corrupt("RadSystemCore", "output size or cluster count");
    // The 16384 cap on each side keeps this to 2^28 texels, whose 2^30 bytes still fit a block's
    // 32-bit length.
    int64_t texels = int64_t(head.m_OutputWidth) * int64_t(head.m_OutputHeight);
    if (!BlockHolds(core->m_Blocks[0], texels * 4))
        return Corrupt("RadSystemCore", "texel map disagrees with the output size");
    if (!BlockHolds(core->m_Blocks[2], int64_t(head.m_ClusterCount) * 12))
        return Corrupt("RadSystemCore", "cluster normals disagree with the cluster count");
    // Walking the map relies on the length test above. With 10 clusters, entries from -1 to 9 pass
    // and 10 fails.
    const int32_t* map = static_cast<const int32_t*>(core->m_Blocks[0].m_Data);
    for (int64_t i = 0; i < texels; ++i)
        if (map[i] < -1 || map[i] >= head.m_ClusterCount)
            return Corrupt("RadSystemCore", "texel names no cluster");
    return true;
}

bool CheckMaterialData(const ClusterAlbedoWorkspaceMaterialData* materialData, int32_t clusterCount)
{
    if (!materialData)
        return false;
    if (!BlockHolds(materialData->m_Blocks[0], int64_t(clusterCount) * 16) ||
        !BlockHolds(materialData->m_Blocks[1], int64_t(clusterCount) * 12))
        return Corrupt("ClusterAlbedoWorkspaceMaterialData", "material blocks disagree with the cluster count");
    return true;
}

bool CheckRadProbeSetCore(const RadProbeSetCore* core)
{
    if (!core)
        return false;
    const RadProbeSetCoreHead& head = core->m_Head;
    if (head.m_ProbeCount <= 0 || head.m_ClusterCount < 0 || head.m_SourceCount < 0 || head.m_ProbeCount > (1 << 20))
        return Corrupt("RadProbeSetCore", "probe, cluster or source count");
    // 2 probes and 5 clusters need 2 x 5 x 9 x 4 = 360 bytes. The product is taken in 64 bits, and
    // the probe cap of 2^20 keeps it from overflowing.
    if (!BlockHolds(core->m_Blocks[0], int64_t(head.m_ProbeCount) * head.m_ClusterCount * kShCoefficients * 4))
        return Corrupt("RadProbeSetCore", "transfer disagrees with the probe and cluster counts");
    if (!BlockHolds(core->m_Blocks[1], int64_t(head.m_ProbeCount) * 4))
        return Corrupt("RadProbeSetCore", "sky visibility disagrees with the probe count");
    if (!BlockHolds(core->m_Blocks[2], int64_t(head.m_SourceCount) * int64_t(sizeof(ProbeSetSource))))
        return Corrupt("RadProbeSetCore", "source list disagrees with the source count");
    int64_t clusters = 0;
    const ProbeSetSource* sources = static_cast<const ProbeSetSource*>(core->m_Blocks[2].m_Data);
    for (int32_t s = 0; s < head.m_SourceCount; ++s)
    {
        // Without this test a negative count could cancel a surplus elsewhere: 8 and -3 add up to
        // 5 and would match a head that says 5.
        if (sources[s].m_ClusterCount < 0)
            return Corrupt("RadProbeSetCore", "negative source cluster count");
        clusters += sources[s].m_ClusterCount;
    }
    if (clusters != head.m_ClusterCount)
        return Corrupt("RadProbeSetCore", "sources disagree with the cluster count");
    return true;
}

// Both indices give the output size. On false, width and height keep what the caller put in them.
bool GetTextureSize(const RadSystemCore* core, int which, int32_t& width, int32_t& height)
{
    if (!core || which < 0 || which > 1 || core->m_Head.m_OutputWidth <= 0 || core->m_Head.m_OutputHeight <= 0)
        return false;
    width = core->m_Head.m_OutputWidth;
    height = core->m_Head.m_OutputHeight;
    return true;
}

void ReleaseBlocks(DataBlock* blocks, int count)
{
    for (int i = 0; i < count; ++i)
    {
        GEO_ALIGNED_FREE(blocks[i].m_Data, "DataBlock");
        // Clearing the slot leaves no pointer to freed memory and no stale length. The array
        // itself is not freed here.
        blocks[i] = DataBlock();
    }
}
} // namespace Enlighten
