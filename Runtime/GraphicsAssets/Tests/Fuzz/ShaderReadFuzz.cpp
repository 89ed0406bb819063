// The Shader's binary read over hostile bytes. The first byte picks the byte order (bit 0: the
// byte-swapping read) and the device kind the blob slice is chosen for (bits 1 and 2); the rest
// is the stored shader. See ShaderFuzzChecks.h for what must hold.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Tests/Fuzz/ShaderFuzzChecks.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 16;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeGraphicsAssetsLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInputSize)
        return 0;
    fuzz::RenewRegistriesWhenFull();
    fuzz::SelectDevice(static_cast<uint8_t>(data[0] >> 1));
    const dynamic_array<uint8_t> bytes(data + 1, data + size, kMemTempAlloc);
    Shader* shader = fuzz::ProduceShader();
    const uint64_t consumed = (data[0] & 1) != 0 ? test::ReadObjectBytes<SwappedBinaryReadTransfer>(bytes, *shader)
                                                 : test::ReadObjectBytes<BinaryReadTransfer>(bytes, *shader);
    fuzz::Check(consumed <= bytes.size() + 3);
    fuzz::CheckBounded(*shader, bytes.size(), false);
    fuzz::CheckWrittenFormReadsBack(*shader);
    Object::Delete(shader);
    return 0;
}
