// The light's binary read over hostile bytes. The first byte picks the byte order (bit 0: the
// byte-swapping read); the rest is the stored light without its component link. See
// LightFuzzChecks.h for what must hold.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Runtime/Rendering/Tests/Fuzz/LightFuzzChecks.h"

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
    Light* light = fuzz::ProduceLight();
    const uint64_t consumed = (data[0] & 1) != 0
                                  ? test::ReadObjectBytes<SwappedBinaryReadTransfer>(bytes, *light, kTransferOptionNoComponentLinks)
                                  : test::ReadObjectBytes<BinaryReadTransfer>(bytes, *light, kTransferOptionNoComponentLinks);
    fuzz::CheckLight(consumed <= bytes.size() + 3, "the read stays within the bytes");
    fuzz::CheckReadLight(*light);
    Object::Delete(light);
    return 0;
}
