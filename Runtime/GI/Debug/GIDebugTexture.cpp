/*
 * Makes textures that show the data of one Enlighten system. GetDebugTexture sets up a
 * GIDebugTexture and runs Update, which calls Build and then Fill. Build settles the size, creates
 * the texture and, for irradiance and directionality, finds the source atlas; Fill gathers the
 * pixels as floats or bytes and writes them. The order matters, as Fill uses the atlas and texture
 * Build stored. Sizes come in two forms, that of one system and that of the whole view, which can
 * differ when the system is a chunk of a terrain.
 */
#include "Runtime/GI/Debug/GIDebugTexture.h"

#include <cmath>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/HalfFloat.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/LightingData/EnlightenSceneMapping.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "PlatformLayers/Enlighten/EnlightenMaterials.h"
#include "PlatformLayers/Enlighten/MultithreadCpuUpdateManager.h"

namespace morix
{
namespace
{
const EnlightenSceneMapping* DebugViewMapping()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
}

// Goes in two steps: the live systems turn the guid into the hash of its data, and the store turns
// that hash into the data. Null when there is no valid hash or no stored data, so callers test the
// result.
RadiosityData* DebugViewSystemData(RealtimeGIManager& manager, const Hash128& guid)
{
    const Hash128 dataHash = manager.GetLiveSystems().FindDataHashByGuid(guid);
    return dataHash.IsValid() ? manager.GetGIDataStore().FindSystem(dataHash) : nullptr;
}

// The same bits under the type Enlighten expects. The assertion stops the build if the two sizes
// ever differ.
Geo::GeoGuid DebugViewGuid(const Hash128& hash)
{
    Geo::GeoGuid guid;
    static_assert(sizeof(guid) == sizeof(hash));
    memcpy(static_cast<void*>(&guid), &hash, sizeof(guid));
    return guid;
}

// The types whose size comes from the system's output. On a terrain their chunks overlap by one
// texel, see GetGIDebugViewSize.
bool IsAtlasDebugView(GITextureType type) { return type == GITextureType::Charting || type == GITextureType::Irradiance || type == GITextureType::Directionality; }

// Emission and irradiance go through float colours while the atlases are shared-exponent.
bool DebugViewUsesFloats(GITextureType type) { return IsIrradianceFormatRGB9e5() && (type == GITextureType::Emissive || type == GITextureType::Irradiance); }

// The chunk grid of the terrain whose first chunk system is at systemIndex; false for a system
// that is not a terrain's.
bool DebugViewChunkGrid(const EnlightenSceneMapping& mapping, int32_t systemIndex, int32_t& chunksX, int32_t& chunksY)
{
    const EnlightenRendererInformation* renderer = mapping.GetRendererInformationOfSystem(systemIndex);
    int32_t firstSystem = 0;
    if (renderer == nullptr || !mapping.GetTerrainChunks(renderer->renderer, firstSystem, &chunksX, &chunksY))
        return false;
    // An empty grid counts as no terrain, so callers can multiply by the chunk counts without
    // getting a size of 0.
    return chunksX > 0 && chunksY > 0;
}

// A byte of a colour channel: clamped to [0, 1], scaled, rounded by truncation after +0.5.
uint8_t DebugViewChannelByte(float value)
{
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; // NaN gives 0
    // 0.5 gives 127.5 + 0.5 = 128; 1 gives 255.5, which is cut to 255 and still fits the byte.
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

// Asks the worker for a copy of the system's input lighting and waits for it.
class InputLightingCopyCommand : public Enlighten::Command
{
public:
    InputLightingCopyCommand(const Geo::GeoGuid& guid, Enlighten::InputLightingBuffer** result) : m_Guid(guid), m_Result(result) {}
    void Execute(Enlighten::MultithreadCpuWorker* worker) override { worker->CopyInputLightingBuffer(m_Guid, m_Result); }

private:
    Geo::GeoGuid m_Guid;
    // Points to a local variable of FillInputPointView, so the command has to run before that
    // function returns. Its flush sees to that.
    Enlighten::InputLightingBuffer** m_Result;
};

// Shows each input point of the system as one texel, in index order, with the colour the current
// input lighting gives it. Fails without touching the destination when the update manager, the
// data or the workspace is missing.
bool FillInputPointView(RealtimeGIManager& manager, const Hash128& guid, ColorRGBA32* destination, int32_t count)
{
    HLRTManager* updateManager = manager.GetUpdateManagerIfCreated();
    RadiosityData* data = DebugViewSystemData(manager, guid);
    if (updateManager == nullptr || data == nullptr || data->inputWorkspace == nullptr)
        return false;
    Enlighten::InputLightingBuffer* lighting = nullptr;
    Enlighten::MultithreadCpuWorker* worker = updateManager->GetWorker();
    // With a command queue the copy is handed to the worker as a command; without one it is made
    // directly. Both ways write the result through the pointer.
    if (worker->UsesCommandQueue())
        worker->EnqueueCommand<InputLightingCopyCommand>(DebugViewGuid(guid), &lighting);
    else
        worker->CopyInputLightingBuffer(DebugViewGuid(guid), &lighting);
    // The copy has run once the flush returns.
    updateManager->Flush();
    const int32_t points = Enlighten::GetNumberOfPointsInInputWorkspace(data->inputWorkspace);
    dynamic_array<Enlighten::LitDebugPoint> lit(kMemTempAlloc);
    for (int32_t i = 0; i < points; ++i)
    {
        Enlighten::LitDebugPoint point{};
        if (Enlighten::GetInputWorkspaceDebugPoint(data->inputWorkspace, &point.m_Point, i))
            Enlighten::GetInputWorkspaceLitDebugPoint(data->inputWorkspace, &point, i, lighting);
        // A point that could not be read is added as well, so that point i stays at texel i.
        lit.push_back(point);
    }
    // Released only now, because the loop above still reads it for each point.
    if (lighting != nullptr)
        Enlighten::ReleaseInputLightingBuffer(lighting, "inputBuffer");
    // The view usually has more texels than there are points. Those left over stay transparent
    // black, while texels of real points get alpha 255.
    memset(static_cast<void*>(destination), 0, size_t(count) * sizeof(ColorRGBA32));
    for (int32_t i = 0; i < points && i < count; ++i)
        destination[i] = ColorRGBA32(DebugViewChannelByte(lit[i].m_Colour[0]), DebugViewChannelByte(lit[i].m_Colour[1]), DebugViewChannelByte(lit[i].m_Colour[2]), 255);
    return true;
}
} // namespace

// Gives the size of one system's own texture, leaving terrain chunks aside, and also tells whether
// there is data to show. After false, width and height must not be used.
bool GetGIDebugTextureSize(RealtimeGIManager& manager, const Hash128& systemGuid, GITextureType type, int32_t& width, int32_t& height)
{
    if (!manager.GetLiveSystems().FindDataHashByGuid(systemGuid).IsValid())
        return false;
    RadiosityData* data = DebugViewSystemData(manager, systemGuid);
    if (data == nullptr)
        return false;
    switch (type)
    {
        case GITextureType::Albedo:
        case GITextureType::Emissive:
        {
            if (data->core == nullptr)
                return false;
            // Albedo and emission share one size, but each needs its own texels to be present.
            const uint8_t* texels = type == GITextureType::Albedo ? data->GetAlbedoTextureData() : data->GetEmissiveTextureData();
            return texels != nullptr && data->GetAlbedoTextureSize(width, height);
        }
        case GITextureType::Charting:
        case GITextureType::Irradiance:
        case GITextureType::Directionality:
            if (data->core == nullptr)
                return false;
            width = data->core->m_Head.m_OutputWidth;
            height = data->core->m_Head.m_OutputHeight;
            return width > 0 && height > 0;
        case GITextureType::InputWorkspace:
        {
            const int32_t points = data->inputWorkspace != nullptr ? Enlighten::GetNumberOfPointsInInputWorkspace(data->inputWorkspace) : 0;
            if (points <= 0)
                return false;
            // Points have no layout of their own, so they go into a near square. 10 points give
            // width 3 and height 1 + 3.33, cut to 4: 12 texels, of which 2 stay empty. The 1 makes
            // room for a last row that is only partly filled.
            width = static_cast<int32_t>(std::sqrt(static_cast<double>(points)));
            if (width < 1)
                width = 1;
            height = static_cast<int32_t>(1.0f + static_cast<float>(points) / static_cast<float>(width));
            return true;
        }
        default: return false;
    }
}

// The size of the finished picture: that of the system alone, or of all chunks together when the
// system belongs to a terrain. A system not in the mapping keeps its own size.
bool GetGIDebugViewSize(RealtimeGIManager& manager, const Hash128& systemGuid, GITextureType type, int32_t& width, int32_t& height)
{
    if (!GetGIDebugTextureSize(manager, systemGuid, type, width, height))
        return false;
    const EnlightenSceneMapping* mapping = DebugViewMapping();
    int32_t chunksX = 0, chunksY = 0;
    const int32_t systemIndex = mapping != nullptr ? mapping->FindSystemIndex(systemGuid) : -1;
    if (systemIndex < 0 || !DebugViewChunkGrid(*mapping, systemIndex, chunksX, chunksY))
        return true;
    if (IsAtlasDebugView(type))
    {
        // Neighbouring chunks share their edge texels: two chunks of 17 span 16 x 2 + 1 = 33, not
        // 34.
        width = (width - 1) * chunksX + 1;
        height = (height - 1) * chunksY + 1;
    }
    else if (!DebugViewUsesFloats(type))
    {
        // Here chunks stand side by side without overlap: two of 16 make 32. Emission that goes
        // through floats is left at the size of the one system, which is what FillFloat reads.
        width *= chunksX;
        height *= chunksY;
    }
    return true;
}

// Writes the pixels of one system, never of a whole terrain, and has finished when it returns. The
// destination has room for count texels. Only input points, albedo and emission are made here;
// other types give false.
bool CreateEnlightenRuntimeTextureJob(RealtimeGIManager& manager, const Hash128& systemGuid, GITextureType type, ColorRGBA32* destination,
                                      int32_t count)
{
    if (destination == nullptr || count < 0)
        return false;
    if (type == GITextureType::InputWorkspace)
        return FillInputPointView(manager, systemGuid, destination, count);
    if (type != GITextureType::Albedo && type != GITextureType::Emissive)
        return false;
    RadiosityData* data = DebugViewSystemData(manager, systemGuid);
    if (data == nullptr || data->core == nullptr)
        return false;
    const uint8_t* texels = type == GITextureType::Albedo ? data->GetAlbedoTextureData() : data->GetEmissiveTextureData();
    int32_t width = 0, height = 0;
    if (texels == nullptr || !data->GetAlbedoTextureSize(width, height))
        return false;
    // The product is taken in 64 bits so that it cannot overflow. The smaller count keeps the copy
    // inside both buffers, and texels beyond it are left as the caller set them.
    const int64_t available = int64_t(width) * height;
    const int64_t copied = available < count ? available : count;
    if (type == GITextureType::Albedo)
    {
        // Four bytes a texel, the same as ColorRGBA32, so no conversion is needed.
        memcpy(static_cast<void*>(destination), texels, size_t(copied) * 4);
        return true;
    }
    // Four half floats a texel: each channel clamped into a byte.
    for (int64_t i = 0; i < copied; ++i)
    {
        uint16_t halves[4];
        // A texel takes 8 bytes. Copying them out avoids reading 16-bit values through a byte
        // pointer that may not be aligned for them.
        memcpy(halves, texels + i * 8, sizeof(halves));
        destination[i] = ColorRGBA32(DebugViewChannelByte(HalfToFloat(halves[0])), DebugViewChannelByte(HalfToFloat(halves[1])), DebugViewChannelByte(HalfToFloat(halves[2])),
                                     DebugViewChannelByte(HalfToFloat(halves[3])));
    }
    return true;
}

GIDebugTexture::GIDebugTexture(RealtimeGIManager& manager, GITextureType type, const Hash128& contentHash, const Hash128& systemGuid)
    : m_Manager(manager), m_Type(type), m_ContentHash(contentHash), m_SystemGuid(systemGuid)
{
}

// Prepares the texture and the atlas that Fill needs, without writing pixels. It asks for the view
// size, so a terrain gets one texture for all its chunks.
void GIDebugTexture::Build()
{
    // Built again, the request lets go of what it made before.
    if (m_Texture != nullptr)
        Object::Delete(m_Texture);
    // Cleared before the early returns below, so a failed build leaves null pointers and not those
    // of the previous run.
    m_Texture = nullptr;
    m_SourceAtlas = nullptr;
    int32_t width = 0, height = 0;
    if (!GetGIDebugViewSize(m_Manager, m_SystemGuid, m_Type, width, height))
        return;
    const EnlightenSceneMapping* mapping = DebugViewMapping();
    const EnlightenSystemInformation* system = mapping != nullptr ? mapping->FindSystem(m_SystemGuid) : nullptr;
    if (system == nullptr)
        return;
    // Output 0 is irradiance and 1 is directionality. The other types do not read from an atlas,
    // and theirs stays null.
    if (m_Type == GITextureType::Irradiance || m_Type == GITextureType::Directionality)
        m_SourceAtlas = m_Manager.GetSystemOutputTexture(system->radiositySystemHash, m_Type == GITextureType::Irradiance ? 0 : 1);
    m_Texture = BuildSystemTexture(width, height, m_Type);
}

// Serves irradiance and emission, the two types Fill sends here. It asks for the size again, and
// the texture made by Build is taken to have that same size.
GIDebugFillResult GIDebugTexture::FillFloat()
{
    int32_t width = 0, height = 0;
    if (!GetGIDebugViewSize(m_Manager, m_SystemGuid, m_Type, width, height))
        return GIDebugFillResult::NoSize;
    const EnlightenSceneMapping* mapping = DebugViewMapping();
    const EnlightenSystemInformation* system = mapping != nullptr ? mapping->FindSystem(m_SystemGuid) : nullptr;
    if (system == nullptr)
        return GIDebugFillResult::UnknownSystem;
    dynamic_array<ColorRGBA> colors(kMemTempAlloc);
    colors.resize_initialized(size_t(width) * size_t(height), ColorRGBA(0, 0, 0, 0));
    if (m_Type == GITextureType::Irradiance)
    {
        // The block starts at the system's place in the atlas. For a terrain the view size spans
        // all chunks, so one read covers them.
        if (m_SourceAtlas == nullptr ||
            !m_SourceAtlas->GetPixels(system->atlasOffsetX, system->atlasOffsetY, width, height, 0, colors.data(), 0))
            return GIDebugFillResult::AtlasUnreadable;
    }
    else
    {
        RadiosityData* data = DebugViewSystemData(m_Manager, m_SystemGuid);
        const uint8_t* texels = data != nullptr ? data->GetEmissiveTextureData() : nullptr;
        int32_t dataWidth = 0, dataHeight = 0;
        if (texels == nullptr || !data->GetAlbedoTextureSize(dataWidth, dataHeight))
            return GIDebugFillResult::NoSize;
        // The smaller count bounds both arrays; any texel without data keeps the zero colour set
        // above.
        const size_t count = std::min(colors.size(), size_t(dataWidth) * size_t(dataHeight));
        for (size_t i = 0; i < count; ++i)
        {
            uint16_t halves[4];
            memcpy(halves, texels + i * 8, sizeof(halves));
            colors[i] = ColorRGBA(HalfToFloat(halves[0]), HalfToFloat(halves[1]), HalfToFloat(halves[2]), HalfToFloat(halves[3]));
        }
    }
    // Tested last, so a problem with the data is reported ahead of a missing texture.
    if (m_Texture == nullptr)
        return GIDebugFillResult::NoTexture;
    m_Texture->SetPixels(0, 0, width, height, int32_t(colors.size()), colors.data(), 0, 0);
    return GIDebugFillResult::Filled;
}

// Takes its pixels from one of three sources: a block of the atlas, the chunks of a terrain put
// together tile by tile, or a single system. Here width and height are those of one tile,
// viewWidth and viewHeight those of the whole picture.
GIDebugFillResult GIDebugTexture::Fill8Bit()
{
    int32_t width = 0, height = 0;
    if (!GetGIDebugTextureSize(m_Manager, m_SystemGuid, m_Type, width, height))
        return GIDebugFillResult::NoSize;
    const EnlightenSceneMapping* mapping = DebugViewMapping();
    const int32_t systemIndex = mapping != nullptr ? mapping->FindSystemIndex(m_SystemGuid) : -1;
    if (systemIndex < 0)
        return GIDebugFillResult::UnknownSystem;
    const EnlightenSystemInformation& system = mapping->GetSystems()[size_t(systemIndex)];
    int32_t chunksX = 0, chunksY = 0;
    const bool terrain = DebugViewChunkGrid(*mapping, systemIndex, chunksX, chunksY);
    int32_t viewWidth = width, viewHeight = height;
    GetGIDebugViewSize(m_Manager, m_SystemGuid, m_Type, viewWidth, viewHeight);
    dynamic_array<ColorRGBA32> pixels(kMemTempAlloc);
    pixels.resize_initialized(size_t(viewWidth) * size_t(viewHeight), ColorRGBA32(0, 0, 0, 0));
    if (m_Type == GITextureType::Irradiance || m_Type == GITextureType::Directionality)
    {
        // The atlas already holds a terrain's chunks joined together, which is why this case comes
        // before the terrain one.
        if (m_SourceAtlas == nullptr ||
            !m_SourceAtlas->GetPixels32Block(system.atlasOffsetX, system.atlasOffsetY, viewWidth, viewHeight, 0, pixels.data(), 0))
            return GIDebugFillResult::AtlasUnreadable;
    }
    else if (terrain)
    {
        const EnlightenRendererInformation* renderer = mapping->GetRendererInformationOfSystem(systemIndex);
        dynamic_array<ColorRGBA32> tile(kMemTempAlloc);
        tile.resize_initialized(size_t(width) * size_t(height), ColorRGBA32(0, 0, 0, 0));
        const int64_t chunks = int64_t(chunksX) * chunksY;
        // The chunk systems are read from consecutive entries beginning at systemIndex. If one of
        // them fails the whole picture is given up, so no terrain is shown with a hole in it.
        for (int64_t k = 0; k < chunks; ++k)
        {
            const size_t chunkIndex = size_t(systemIndex) + size_t(k);
            if (chunkIndex >= mapping->GetSystems().size() || renderer == nullptr)
                return GIDebugFillResult::NoPixels;
            const Hash128& chunkHash = mapping->GetSystems()[chunkIndex].inputSystemHash;
            Vector4f scaleOffset;
            // Scales of 0 are turned away because the next lines divide by them.
            if (!CreateEnlightenRuntimeTextureJob(m_Manager, chunkHash, m_Type, tile.data(), int32_t(tile.size())) ||
                !mapping->GetTerrainChunkScaleOffset(renderer->renderer, chunkHash, scaleOffset) || scaleOffset.x == 0.0f ||
                scaleOffset.y == 0.0f)
                return GIDebugFillResult::NoPixels;
            // The offset measured in chunk widths: scale 0.25 with offset 0.5 gives 2, the third
            // column. Adding 0.5 before the floor rounds to the nearest whole number, so 1.9999
            // also gives 2.
            const int32_t column = static_cast<int32_t>(std::floor(scaleOffset.z / scaleOffset.x + 0.5f));
            const int32_t row = static_cast<int32_t>(std::floor(scaleOffset.w / scaleOffset.y + 0.5f));
            // Guards the copy below, which would otherwise write outside the picture.
            if (column < 0 || column >= chunksX || row < 0 || row >= chunksY)
                return GIDebugFillResult::NoPixels;
            // Copied row by row, as the picture is wider than a tile when there are several
            // columns. With 16 x 16 tiles in a view 32 wide, the tile at row 1, column 1 starts at
            // 16 x 32 + 16 = 528.
            for (int32_t y = 0; y < height; ++y)
                memcpy(static_cast<void*>(&pixels[(size_t(row) * height + y) * size_t(viewWidth) + size_t(column) * width]),
                       &tile[size_t(y) * width], size_t(width) * sizeof(ColorRGBA32));
        }
    }
    else if (!CreateEnlightenRuntimeTextureJob(m_Manager, m_SystemGuid, m_Type, pixels.data(), int32_t(pixels.size())))
        return GIDebugFillResult::NoPixels;
    if (m_Texture == nullptr)
        return GIDebugFillResult::NoTexture;
    m_Texture->SetPixels32(0, pixels.data(), int32_t(pixels.size()));
    return GIDebugFillResult::Filled;
}

GIDebugFillResult GIDebugTexture::Fill()
{
    // GetGIDebugViewSize uses the same test, so the size of the view and the way it is filled
    // agree.
    return DebugViewUsesFloats(m_Type) ? FillFloat() : Fill8Bit();
}

// Gives the instance ID of the finished texture, or 0 when a step failed. On failure the texture
// from Build is deleted, so one without pixels is not handed out.
int32_t GIDebugTexture::Update()
{
    Build();
    const GIDebugFillResult result = Fill();
    if (result != GIDebugFillResult::Filled || m_Texture == nullptr)
    {
        if (m_Texture != nullptr)
            Object::Delete(m_Texture);
        m_Texture = nullptr;
        return 0;
    }
    m_Texture->UpdateImageData();
    return m_Texture->GetInstanceID();
}

// Chains hashes: the system's hash is the start value, then the type is mixed in, then a version.
// Albedo and emission follow the input version; irradiance, directionality and input points follow
// the output version. For other types the key changes only with the system or the type.
Hash128 GetDebugTextureKey(const RealtimeGIManager& manager, const Hash128& systemHash, GITextureType type)
{
    Hash128 key = systemHash;
    const int32_t kind = static_cast<int32_t>(type);
    SpookyHash128(&kind, sizeof(kind), key);
    if (type == GITextureType::Albedo || type == GITextureType::Emissive)
    {
        const int32_t version = manager.GetInputTextureVersion();
        SpookyHash128(&version, sizeof(version), key);
    }
    else if (type == GITextureType::Irradiance || type == GITextureType::Directionality || type == GITextureType::InputWorkspace)
    {
        const int32_t version = manager.GetOutputTextureVersion();
        SpookyHash128(&version, sizeof(version), key);
    }
    return key;
}

// Each call builds and fills a texture anew. Equal keys from GetDebugTextureKey mean the same
// system, type and version.
int32_t GetDebugTexture(RealtimeGIManager& manager, const Hash128& systemHash, GITextureType type)
{
    GIDebugTexture request(manager, type, GetDebugTextureKey(manager, systemHash, type), systemHash);
    return request.Update();
}
} // namespace morix
