// The lightmap settings' binary read (with the scene mapping) over hostile bytes. The first
// byte picks the byte order (bit 0: the byte-swapping read); the rest is the stored object.
// See LightmapSettingsFuzzChecks.h for what must hold.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Runtime/Rendering/Tests/Fuzz/LightmapSettingsFuzzChecks.h"

namespace
{
constexpr size_t kMaxInputSize = 1 << 12;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeRenderingLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    if (size == 0 || size > kMaxInputSize)
        return 0;
    const dynamic_array<uint8_t> bytes(data + 1, data + size, kMemTempAlloc);
    LightmapSettings* settings = fuzz::ProduceLightmapSettings();
    const uint64_t consumed = (data[0] & 1) != 0 ? test::ReadObjectBytes<SwappedBinaryReadTransfer>(bytes, *settings)
                                                 : test::ReadObjectBytes<BinaryReadTransfer>(bytes, *settings);
    fuzz::CheckLightmapSettings(consumed <= bytes.size() + 3, "the read stays within the bytes");
    fuzz::CheckReadLightmapSettings(*settings);
    Object::Delete(settings);
    return 0;
}
