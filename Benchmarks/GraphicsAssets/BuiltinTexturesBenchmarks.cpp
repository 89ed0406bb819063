// The built-in textures and volume pixel access. InitializeBuiltinTextures on the null device
// against making textures of the same kinds, sizes and formats with InitTexture and filling
// them with memset (the peer skips the per-pixel fills, the names, the sampler settings and
// the device records: those are the cost). Texture3D::GetPixels32 of a 256³ RGBA32 volume
// against memcpy of its bytes (the physical floor).

#include <benchmark/benchmark.h>

#include <cstring>
#include <set>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/Texture3D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// The null device as the main one while a benchmark runs.
class ScopedNullDevice
{
public:
    // The device in use so far is read in the initializer list, before the body installs the null
    // device, so the destructor has the right one to put back.
    ScopedNullDevice() : m_Previous(GetMainGfxDevice())
    {
        SetMainGfxDevice(&m_Device);
        // The capabilities are shared by the whole process and outlive this object, so the old
        // flag is kept. It is forced on because the code timed under this scope makes volume
        // textures.
        m_Has3D = GraphicsCapabilitiesInstance().has3DTexture;
        GraphicsCapabilitiesInstance().has3DTexture = true;
    }
    ~ScopedNullDevice()
    {
        // The destructor body runs before the members are destroyed, so the main device no longer
        // points at m_Device when that goes away.
        GraphicsCapabilitiesInstance().has3DTexture = m_Has3D;
        SetMainGfxDevice(m_Previous);
    }

private:
    NullGfxDevice m_Device{GfxDeviceRenderer::Null};
    GfxDevice* m_Previous;
    bool m_Has3D;
};

// Empties the table between iterations. The pointers are gathered while the slots can still be
// read, and a set holds them, so a texture found in two slots is deleted once.
void DestroyBuiltins()
{
    std::set<Texture*> made;
    for (int32_t slot = 0; slot < kBuiltinTextureSlotCount; ++slot)
        if (Texture* texture = GetBuiltinTexture(slot))
            made.insert(texture);
    // Cleanup comes before the deletes, so it runs while the textures still exist.
    CleanupBuiltinTextures();
    for (Texture* texture : made)
        Object::Delete(texture);
}

void BM_BuiltinTexturesMorix(benchmark::State& state)
{
    ScopedNullDevice device;
    for (auto _ : state)
    {
        InitializeBuiltinTextures();
        // The table has to be emptied for the next InitializeBuiltinTextures to build it again,
        // but the tear-down is not part of the cost measured.
        state.PauseTiming();
        DestroyBuiltins();
        state.ResumeTiming();
    }
}

// One row of the peer's table. An image count of 6 makes a cube map, 1 a plain 2D texture. The
// fill is a byte value written over all the data, so 127 in RGBA32 sets all four channels to 127.
struct PeerTexture
{
    int32_t width;
    int32_t height;
    TextureFormat format;
    int32_t images;
    uint8_t fill;
};

void BM_BuiltinTexturesPeer(benchmark::State& state)
{
    ScopedNullDevice device;
    // The 2D and cube textures of the table; the two volumes as Texture3D.
    const PeerTexture textures[] = {
        {4, 4, kTexFormatRGBA32, 1, 127},   {4, 4, kTexFormatRGBA32, 1, 255},     {4, 4, kTexFormatRGBA32, 1, 0},
        {16, 16, kTexFormatRGBA32, 1, 90},  {4, 4, kTexFormatRGBA32, 1, 255},     {4, 4, kTexFormatRGBA32, 1, 127},
        {256, 2, kTexFormatRGBA32, 1, 3},   {64, 64, kTexFormatAlpha8, 1, 9},     {1024, 1, kTexFormatAlpha16, 1, 7},
        {1, 1, kTexFormatRGBA32, 6, 0},     {16, 16, kTexFormatRGBA32, 1, 128},   {1, 1, kTexFormatRGBA32, 6, 128},
        {4, 64, kTexFormatAlpha8, 1, 255},  {256, 64, kTexFormatAlpha16, 1, 11},
    };
    // Keeps its capacity across clear(), so only the first iteration pays for growing it to the 16
    // objects made per pass (14 from the table and two volumes).
    std::vector<Object*> made;
    for (auto _ : state)
    {
        for (const PeerTexture& t : textures)
        {
            // Only the type record differs between the two kinds. Both are then handled through a
            // Texture2D pointer, which needs Cubemap to derive from Texture2D.
            const TypeRecord* type = t.images == 6 ? Cubemap::GetStaticTypeRecord() : Texture2D::GetStaticTypeRecord();
            Texture2D* texture = static_cast<Texture2D*>(ProduceObject(type, type, 0, kMemBaseObject, CreationMode::kRegister));
            texture->InitTexture(t.width, t.height, t.format, kTexture2DCreateNone, t.images, 1, 0);
            // The size is asked of the image data, after InitTexture has set it up, so the fill
            // follows the format and image count without working them out here.
            std::memset(texture->GetImageData()->GetData(), t.fill, texture->GetImageData()->GetDataSize());
            texture->UpdateImageDataKeepMips();
            made.push_back(texture);
        }
        for (int32_t depth : {1, 16})
        {
            Texture3D* volume = static_cast<Texture3D*>(ProduceObject(Texture3D::GetStaticTypeRecord(), Texture3D::GetStaticTypeRecord(), 0,
                                                                      kMemBaseObject, CreationMode::kRegister));
            // Depth 1 gives a 1 x 1 x 1 RGBA32 volume of 4 bytes; depth 16 gives a 4 x 4 x 16
            // Alpha8 one of 256 texels.
            volume->InitTexture(depth == 1 ? 1 : 4, depth == 1 ? 1 : 4, depth, depth == 1 ? kTexFormatRGBA32 : kTexFormatAlpha8, false);
            std::memset(volume->GetWritableImageData(), 128, volume->GetImageDataSize());
            volume->Apply(false);
            made.push_back(volume);
        }
        // Deleting is left out of the timing here as well, to match the other side.
        state.PauseTiming();
        for (Object* object : made)
            Object::Delete(object);
        made.clear();
        state.ResumeTiming();
    }
}

// The caller owns the volume and must pass it to Object::Delete. The texels are not filled, since
// the copies timed do not depend on their values.
Texture3D* MakeVolume(int32_t size)
{
    Texture3D* volume = static_cast<Texture3D*>(
        ProduceObject(Texture3D::GetStaticTypeRecord(), Texture3D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    volume->InitTexture(size, size, size, kTexFormatRGBA32, false);
    return volume;
}

void BM_Texture3DGetPixels32Morix(benchmark::State& state)
{
    Texture3D* volume = MakeVolume(256);
    std::vector<ColorRGBA32> out(size_t(256) * 256 * 256);
    for (auto _ : state)
    {
        volume->GetPixels32(out.data(), 0);
        benchmark::ClobberMemory();
    }
    // One pass covers 256 * 256 * 256 * 4 = 67,108,864 bytes. The product is taken in 64 bits
    // because 32 passes already exceed a signed 32-bit integer.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 256 * 256 * 256 * 4);
    Object::Delete(volume);
}

void BM_Texture3DGetPixels32Peer(benchmark::State& state)
{
    Texture3D* volume = MakeVolume(256);
    std::vector<ColorRGBA32> out(size_t(256) * 256 * 256);
    for (auto _ : state)
    {
        // The length comes from the destination: 16,777,216 colours of 4 bytes. The volume must
        // hold at least as many, which its size and format ensure.
        std::memcpy(out.data(), volume->GetImageData(), out.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 256 * 256 * 256 * 4);
    Object::Delete(volume);
}
} // namespace

BENCHMARK(BM_BuiltinTexturesMorix)->Name("InitializeBuiltinTextures/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuiltinTexturesPeer)->Name("InitializeBuiltinTextures/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Texture3DGetPixels32Morix)->Name("Texture3DGetPixels32_256RGBA32/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Texture3DGetPixels32Peer)->Name("Texture3DGetPixels32_256RGBA32/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
