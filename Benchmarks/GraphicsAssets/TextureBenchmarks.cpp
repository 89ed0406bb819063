// Textures: the binary read of a 2048 x 2048 RGBA32 texture with its mips from an in-memory
// object against malloc and memcpy of its texel bytes (the physical floor of the read: the
// texels must be had and copied once), and the upload of an unpadded 256 x 256 texture to the
// null device against the device's UploadTexture2D called directly with the same texels.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

Texture2D* MakeBenchTexture(int32_t size, bool mips)
{
    Texture2D* texture = static_cast<Texture2D*>(
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    texture->InitTexture(size, size, kTexFormatRGBA32, mips ? kTexture2DCreateMipmaps : kTexture2DCreateNone, 1, -1, 0);
    return texture;
}

// Made per benchmark: the engine's memory is gone before static storage is.
dynamic_array<uint8_t> StoredLargeTexture()
{
    dynamic_array<uint8_t> stored(kMemDefault);
    Texture2D* texture = MakeBenchTexture(2048, true);
    WriteObjectToVector(*texture, stored);
    Object::Delete(texture);
    return stored;
}

void BM_TextureReadMorix(benchmark::State& state)
{
    const dynamic_array<uint8_t> stored = StoredLargeTexture();
    Texture2D* texture = MakeBenchTexture(1, false);
    for (auto _ : state)
    {
        ReadObjectFromVector(*texture, stored);
        benchmark::DoNotOptimize(texture->GetImageData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stored.size()));
    Object::Delete(texture);
}

void BM_TextureReadPeer(benchmark::State& state)
{
    const dynamic_array<uint8_t> stored = StoredLargeTexture();
    for (auto _ : state)
    {
        void* texels = std::malloc(stored.size());
        std::memcpy(texels, stored.data(), stored.size());
        benchmark::DoNotOptimize(texels);
        std::free(texels);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stored.size()));
}

// The null device as the device of the calling thread for one benchmark.
class BenchDeviceScope
{
public:
    BenchDeviceScope() : m_Previous(GetMainGfxDevice()) { SetMainGfxDevice(&m_Device); }
    ~BenchDeviceScope() { SetMainGfxDevice(m_Previous); }
    GfxDevice& Device() { return m_Device; }

private:
    NullGfxDevice m_Device{GfxDeviceRenderer::Null};
    GfxDevice* m_Previous;
};

void BM_TextureUploadMorix(benchmark::State& state)
{
    BenchDeviceScope scope;
    Texture2D* texture = MakeBenchTexture(256, true);
    for (auto _ : state)
        texture->UploadTexture(false);
    Object::Delete(texture);
}

void BM_TextureUploadPeer(benchmark::State& state)
{
    BenchDeviceScope scope;
    Texture2D* texture = MakeBenchTexture(256, true);
    const TextureImageData* image = texture->GetImageData();
    GfxTextureUpload upload;
    upload.data = image->GetData();
    upload.dataSize = image->GetImageSize();
    upload.imageSize = image->GetImageSize();
    upload.width = upload.height = 256;
    upload.mipCount = image->GetMipCount();
    upload.format = GetGraphicsFormat(kTexFormatRGBA32, kTexColorSpaceLinear);
    upload.uploadFlags = kUploadTextureDataStaysValid | kUploadTextureKeepsReadableCopy;
    for (auto _ : state)
    {
        scope.Device().UploadTexture2D(texture->GetMainTextureID(), upload);
        benchmark::ClobberMemory();
    }
    Object::Delete(texture);
}
} // namespace

BENCHMARK(BM_TextureReadMorix)->Name("Texture2DBinaryRead_2048RGBA32Mips/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureReadPeer)->Name("Texture2DBinaryRead_2048RGBA32Mips/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureUploadMorix)->Name("Texture2DUploadUnpadded_256/Morix");
BENCHMARK(BM_TextureUploadPeer)->Name("Texture2DUploadUnpadded_256/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
