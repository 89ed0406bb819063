// The binary read of the render settings, the graphics settings and a skybox over hostile
// bytes; the first byte picks the byte order and the class, the rest is the stored object. See
// RenderingSettingsFuzzChecks.h for what must hold.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Runtime/Rendering/Tests/Fuzz/RenderingSettingsFuzzChecks.h"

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
    Object* object = fuzz::ProduceSettingsObject(data[0]);
    if (object == nullptr)
        return 0;
    const dynamic_array<uint8_t> bytes(data + 1, data + size, kMemTempAlloc);
    const uint64_t consumed = (data[0] & 1) != 0
                                  ? test::ReadObjectBytes<SwappedBinaryReadTransfer>(bytes, *object, kTransferOptionNoComponentLinks)
                                  : test::ReadObjectBytes<BinaryReadTransfer>(bytes, *object, kTransferOptionNoComponentLinks);
    fuzz::CheckSettings(consumed <= bytes.size() + 3, "the read stays within the bytes");
    fuzz::CheckReadSettings(*object);
    Object::Delete(object);
    return 0;
}
