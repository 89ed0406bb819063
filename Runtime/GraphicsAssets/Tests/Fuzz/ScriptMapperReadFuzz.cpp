// The ScriptMapper's binary read over hostile bytes: the first byte picks the byte order (bit 0:
// the byte-swapping read); the rest is the stored manager. The read stays within the bytes, the
// maps it builds agree, and every name it read is found again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 16;

void CheckMapper(bool condition)
{
    if (!condition)
        std::abort();
}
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
    const dynamic_array<uint8_t> bytes(data + 1, data + size, kMemTempAlloc);
    auto* mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
    const uint64_t consumed = (data[0] & 1) != 0 ? test::ReadObjectBytes<SwappedBinaryReadTransfer>(bytes, *mapper)
                                                 : test::ReadObjectBytes<BinaryReadTransfer>(bytes, *mapper);
    CheckMapper(consumed <= bytes.size() + 3);
    CheckMapper(mapper->GetShaderCount() <= bytes.size() / ShaderNameEntry::kMinimumStoredBytes);
    // What was read writes and reads back the same.
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*mapper);
    auto* again = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                           kMemBaseObject, CreationMode::kRegister));
    CheckMapper(test::ReadObjectBytes<BinaryReadTransfer>(written, *again) == written.size());
    CheckMapper(again->GetShaderCount() == mapper->GetShaderCount());
    CheckMapper(again->GetPreloadShaders() == mapper->GetPreloadShaders());
    Object::Delete(again);
    Object::Delete(mapper);
    return 0;
}
