// The GI data files' loaders over hostile files: one file of one kind (GIDataFilesFuzzInput.h)
// served from a memory folder, read by its loader as the GI data store reads it. Whatever
// loads must hold only what its file held: every kept block's first and last byte, the
// visibility buffer's, the texel image's last value, the last probe position and the last
// RGBX texel are touched, and the kit's checks run over the records.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "PlatformLayers/Enlighten/EnlightenRecords.h"
#include "PlatformLayers/Enlighten/GeoRGBXTexture.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/GITexelImage.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/Tests/Fuzz/GIDataFilesFuzzInput.h"
#include "Runtime/Rendering/RenderingLayer.h"

namespace
{
using namespace morix;

// Each loader gets this folder and the hash, and the target writes its file at the path made from
// the same two, so both sides meet at one name.
constexpr char kFolder[] = "mem:/gi";
MemoryFileSystem* g_Memory = nullptr;
// Volatile, so the compiler must carry out the reads that feed it.
volatile uint8_t g_Sink = 0;

// The value is arbitrary but fixed, so the path varies with the file kind alone.
Hash128 FuzzHash()
{
    Hash128 hash;
    hash.hash1 = 0x0123456789abcdefull;
    hash.hash2 = 0xfedcba9876543210ull;
    return hash;
}

// Reads both ends of a buffer, so that a length beyond the real allocation shows up as a bad read
// under a sanitizer. An empty buffer may have a null pointer; a positive length with one aborts,
// which the fuzzer reports as a crash.
void Touch(const void* data, int64_t length)
{
    if (length <= 0)
        return;
    if (data == nullptr)
        std::abort();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    g_Sink = g_Sink + bytes[0] + bytes[length - 1];
}

// The count is the size of the record's block array, which the caller must match: 4, 4, 2 or 5
// below.
void TouchBlocks(const Enlighten::DataBlock* blocks, int count)
{
    for (int i = 0; i < count; ++i)
        Touch(blocks[i].m_Data, blocks[i].m_Length);
}
} // namespace

// libFuzzer calls this once before the first input, so all runs share one engine and one memory
// file system.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartEngine(*argc, *argv, true, &InitializeRenderingLayer);
    // Damaged files are the normal case here, so the messages about them are dropped.
    Geo::SetErrorHandler([](Geo::Severity, const char*, void*) {}, nullptr);
    g_Memory = GetVirtualFileSystem()->AcquireMemoryFileSystem();
    return g_Memory != nullptr ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One byte is the least that names a kind and leaves an empty file behind it; the upper bound
    // is 1 MiB with that byte counted.
    if (size < 1 || size > (1u << 20))
        return 0;
    // A first byte of 10 gives 10 % 8 = 2, the "rsc.sse" file of case 2.
    const size_t kind = data[0] % fuzz::kGIFileKindCount;
    const Hash128 hash = FuzzHash();
    const String path = JoinPaths(String(kFolder), GetGIDataFilePath(hash, String(fuzz::kGIFileKinds[kind])));
    // Borrowed, never written: the loaders only read.
    g_Memory->CreateFileFromBuffer(path.c_str(), const_cast<uint8_t*>(data + 1), size - 1, false);
    const String folder(kFolder);
    // The case numbers follow the order of kGIFileKinds; the default is index 7, "pos".
    switch (kind)
    {
        case 0:
        {
            Enlighten::InputWorkspace* workspace = nullptr;
            if (LoadInputWorkspace(workspace, folder, hash, true))
            {
                TouchBlocks(workspace->m_Blocks, 4);
                Enlighten::CheckInputWorkspace(workspace);
            }
            // Outside the if, so the pointer goes through the release after a failed load as well.
            ReleaseInputWorkspace(workspace);
            break;
        }
        case 1:
        {
            void* visibility = nullptr;
            int32_t bytes = 0;
            if (LoadVisibilityData(visibility, folder, hash, true, &bytes))
            {
                Touch(visibility, bytes);
                // The head is read only when the buffer covers it. The cast keeps the comparison
                // signed, so a negative size can't pass as a huge one.
                if (bytes >= int32_t(sizeof(Enlighten::VisibilityHead)))
                    Enlighten::CheckVisibility(visibility, static_cast<const Enlighten::VisibilityHead*>(visibility)->m_ClusterCount, bytes);
            }
            ReleaseVisibilityData(visibility);
            break;
        }
        case 2:
        {
            Enlighten::RadSystemCore* core = nullptr;
            if (LoadRadSystemCore(core, folder, hash, true))
            {
                TouchBlocks(core->m_Blocks, 4);
                Enlighten::CheckRadSystemCore(core);
            }
            ReleaseRadSystemCore(core);
            break;
        }
        case 3:
        {
            Enlighten::ClusterAlbedoWorkspaceMaterialData* materials = nullptr;
            if (LoadClusterAlbedoWorkspaceMaterialData(materials, folder, hash, true))
                TouchBlocks(materials->m_Blocks, 2);
            ReleaseClusterAlbedoWorkspaceMaterialData(materials);
            break;
        }
        case 4:
        {
            Geo::GeoRGBXTexture* texture = nullptr;
            if (LoadRGBXTexture(texture, folder, hash, true))
            {
                // Four bytes a texel, widened before multiplying: 65536 x 65536 x 4 doesn't fit in
                // 32 bits.
                Touch(texture->GetTexels(), int64_t(texture->GetWidth()) * texture->GetHeight() * 4);
                texture->Release();
            }
            break;
        }
        case 5:
        {
            GITexelImage* image = nullptr;
            if (LoadGITexelImage(image, folder, hash, true))
            {
                // Both signs are tested because two negative sides would give a positive length:
                // -2 x -3 x 4 = 24.
                if (image->width > 0 && image->height > 0)
                    Touch(image->data, int64_t(image->width) * image->height * 4);
                GITexelImage::Destroy(image);
            }
            break;
        }
        case 6:
        {
            Enlighten::RadProbeSetCore* probes = nullptr;
            if (LoadRadProbeSetCore(probes, folder, hash, true))
            {
                TouchBlocks(probes->m_Blocks, 5);
                Enlighten::CheckRadProbeSetCore(probes);
            }
            ReleaseRadProbeSetCore(probes);
            break;
        }
        default:
        {
            ProbeSetPositions* positions = nullptr;
            if (LoadProbeSetPositions(positions, folder, hash, true))
            {
                // A position is four floats, 16 bytes; an empty list gives length 0 and its data
                // pointer is never read.
                Touch(positions->positions.data(), int64_t(positions->positions.size()) * 16);
                ProbeSetPositions::Destroy(positions);
            }
            break;
        }
    }
    // The memory file borrows libFuzzer's buffer, which is valid only during this call, so it must
    // be gone before returning.
    GetVirtualFileSystem()->Delete(path.c_str(), false);
    return 0;
}
