// A material's binary read over hostile bytes: the first byte picks the byte order (bit 0: the
// byte-swapping read); the rest is the stored material. The read stays within the bytes, its
// counts are bounded by them, and what it read writes and reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 16;

void CheckMaterial(bool condition)
{
    if (!condition)
        std::abort();
}

Material* MakeMaterial()
{
    return static_cast<Material*>(
        ProduceObject(Material::GetStaticTypeRecord(), Material::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

size_t SavedCount(const Material& material)
{
    const MorixPropertySheet& saved = material.GetSavedProperties();
    return saved.m_TexEnvs.size() + saved.m_Floats.size() + saved.m_Colors.size();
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
    Material* material = MakeMaterial();
    const uint64_t consumed = (data[0] & 1) != 0 ? test::ReadObjectBytes<SwappedBinaryReadTransfer>(bytes, *material)
                                                 : test::ReadObjectBytes<BinaryReadTransfer>(bytes, *material);
    CheckMaterial(consumed <= bytes.size() + 3);
    const SharedMaterialData* data0 = material->GetSharedData();
    CheckMaterial(data0 != nullptr);
    // Every entry took at least 8 stored bytes (a name's length and a value).
    CheckMaterial(data0->stringTagMap.size() + data0->disabledShaderPasses.size() + SavedCount(*material) <= bytes.size() / 4);

    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*material);
    Material* again = MakeMaterial();
    CheckMaterial(test::ReadObjectBytes<BinaryReadTransfer>(written, *again) == written.size());
    CheckMaterial(again->GetSharedData()->stringTagMap.size() == data0->stringTagMap.size());
    CheckMaterial(again->GetSharedData()->disabledShaderPasses.size() == data0->disabledShaderPasses.size());
    CheckMaterial(SavedCount(*again) == SavedCount(*material));
    CheckMaterial(again->GetShaderKeywords() == material->GetShaderKeywords());
    Object::Delete(again);
    Object::Delete(material);
    return 0;
}
