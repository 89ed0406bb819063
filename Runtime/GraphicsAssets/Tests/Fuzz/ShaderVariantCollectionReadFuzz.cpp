// The ShaderVariantCollection's binary read over hostile bytes: the first byte picks the byte
// order (bit 0: the byte-swapping read); the rest is the stored collection. The read stays
// within the bytes, every shader's variants come out sorted, unique and of valid pass types
// (so the binary searches hold), and what was read writes and reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderVariantCollection.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 16;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

ShaderVariantCollection* MakeCollection()
{
    return static_cast<ShaderVariantCollection*>(ProduceObject(ShaderVariantCollection::GetStaticTypeRecord(),
                                                               ShaderVariantCollection::GetStaticTypeRecord(), 0, kMemBaseObject,
                                                               CreationMode::kRegister));
}

void CheckOrdered(const ShaderVariantCollection& collection)
{
    for (const auto& entry : collection.GetShaders())
    {
        const ShaderVariant* previous = nullptr;
        for (const ShaderVariant& variant : entry.second)
        {
            Check(IsValidVariantPassType(variant.passType));
            if (previous != nullptr)
                Check(ShaderVariantLess(*previous, variant));
            previous = &variant;
        }
    }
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
    ShaderVariantCollection* collection = MakeCollection();
    const uint64_t consumed = (data[0] & 1) != 0 ? test::ReadObjectBytes<SwappedBinaryReadTransfer>(bytes, *collection)
                                                 : test::ReadObjectBytes<BinaryReadTransfer>(bytes, *collection);
    Check(consumed <= bytes.size() + 3);
    Check(static_cast<size_t>(collection->GetVariantCount()) <= bytes.size() / 8);
    CheckOrdered(*collection);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*collection);
    ShaderVariantCollection* again = MakeCollection();
    Check(test::ReadObjectBytes<BinaryReadTransfer>(written, *again) == written.size());
    Check(again->GetShaderCount() == collection->GetShaderCount());
    Check(again->GetVariantCount() == collection->GetVariantCount());
    CheckOrdered(*again);
    Object::Delete(again);
    Object::Delete(collection);
    return 0;
}
