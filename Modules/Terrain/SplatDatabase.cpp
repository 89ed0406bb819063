/*
 * Keeps terrain layers and their weights, four layers to an ARGB32 texture: layer L sits in map L
 * / 4, channel L % 4, counted r, g, b, a. The weight functions translate between those maps and a
 * flat array in which the layers of a texel lie side by side. Changing the layer list or resizing
 * the alphamaps calls RecalculateBasemap, while painting and the material flags just set
 * m_BaseMapDirty. After a load, AwakeFromLoad replaces missing alphamaps before it deals with the
 * base maps. A base map with instance ID 0 is not registered yet, which decides how it is awoken
 * and destroyed.
 */
#include "Modules/Terrain/SplatDatabase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Modules/Terrain/TerrainDataOwner.h"

namespace morix
{
// The names and their order are the stored form of one layer, so changing either affects data
// already saved.
template<class TransferFunction>
void SplatPrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(normalMap, "normalMap");
    transfer.Transfer(tileSize, "tileSize");
    transfer.Transfer(tileOffset, "tileOffset");
    transfer.Transfer(specularMetallic, "specularMetallic");
    transfer.Transfer(smoothness, "smoothness");
}

SplatDatabase::SplatDatabase(TerrainDataOwner& owner) : m_Owner(owner), m_Splats(kMemTerrain), m_AlphaTextures(kMemTerrain) {}

// Registered maps go with the owner's clean-up or the object sweep; maps no registry knows of
// are this database's alone.
SplatDatabase::~SplatDatabase()
{
    for (Texture2D* map : {m_BaseMap, m_SpecularMetallicMap})
        if (map != nullptr && map->GetInstanceID() == 0)
            Object::Delete(map);
}

// The base maps and the dirty flag are not stored, so a loaded database depends on AwakeFromLoad
// to bring its base maps into place.
template<class TransferFunction>
void SplatDatabase::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Splats, "m_Splats");
    transfer.Align();
    transfer.Transfer(m_AlphaTextures, "m_AlphaTextures");
    transfer.Align();
    transfer.Transfer(m_AlphamapResolution, "m_AlphamapResolution");
    transfer.Transfer(m_BaseMapResolution, "m_BaseMapResolution");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_MaterialRequiresMetallic, "m_MaterialRequiresMetallic");
    transfer.Transfer(m_MaterialRequiresSmoothness, "m_MaterialRequiresSmoothness");
    transfer.Align();
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(SplatPrototype);
MORIX_INSTANTIATE_TRANSFER_ROUTINE(SplatDatabase);

namespace
{
// Rounds up to whole maps: 0 layers need 0 maps, 4 need 1 and 5 need 2.
int32_t AlphamapCountFor(int32_t layers) { return (layers + 3) / 4; }

// A fresh map 0 gives layer 0 full weight and later maps start at 0, so the weights of each texel
// in a new set add up to 1.
ColorRGBA FillFor(size_t index) { return index == 0 ? ColorRGBA(1.0f, 0.0f, 0.0f, 0.0f) : ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f); }

// A block of width * height texels, or 0 for a negative or overflowing shape.
size_t BlockTexels(int32_t width, int32_t height)
{
    // The product is taken in 64 bits because two int32_t sides can overflow 32. The limit itself
    // is allowed: 16384 by 16384 is exactly 1 << 28 and passes, while 16385 by 16384 gives 0.
    if (width <= 0 || height <= 0 || int64_t(width) * height > (int64_t(1) << 28))
        return 0;
    return size_t(width) * size_t(height);
}
} // namespace

int32_t SplatDatabase::OwnerID() const { return m_Owner.GetOwnerInstanceID(); }

// Gives null for ID 0, for an object that is not found and for one that is not a Texture2D, which
// the static_cast below relies on. Callers that must not load pass threaded as true and so search
// the instance ID map only.
Texture2D* SplatDatabase::LookUp(InstanceID id, bool threaded) const
{
    if (id == 0)
        return nullptr;
    Object* object = threaded ? FindInInstanceIDMap(id, true) : DereferenceInstanceID(id);
    if (object == nullptr || !object->IsDerivedFrom(Texture2D::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<Texture2D*>(object);
}

// The caller provides room for width * height * layers floats. With an unusable shape, a null
// pointer or no layers, out is left untouched.
void SplatDatabase::GetAlphamaps(int32_t x, int32_t y, int32_t width, int32_t height, float* out)
{
    const int32_t layers = GetLayerCount();
    const size_t texels = BlockTexels(width, height);
    if (texels == 0 || out == nullptr || layers == 0)
        return;
    dynamic_array<ColorRGBA> scratch(kMemTempAlloc);
    scratch.resize_initialized(texels, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        // The number of layers this map holds: with 6 layers, map 0 has 4 and map 1 has 2. A
        // surplus map 2 would come to -2, which ends the loop.
        const int32_t n = std::min(layers - 4 * int32_t(i), 4);
        if (n <= 0)
            break;
        // Cleared for each map, or a null map would hand on the weights of the one before it.
        std::fill(scratch.begin(), scratch.end(), ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
        if (Texture2D* map = LookUp(m_AlphaTextures[i].GetInstanceID(), false))
        {
            // An unreadable map or a block outside it logs in the texture code and reads as 0.
            if (!map->GetPixels(x, y, width, height, 0, scratch.data(), 0))
                std::fill(scratch.begin(), scratch.end(), ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
        }
        else
            MORIX_LOG_ERROR_OBJECT(OwnerID(), "splatdatabase alphamap %d is null", int(i));
        for (size_t t = 0; t < texels; ++t)
        {
            const float channels[4] = {scratch[t].r, scratch[t].g, scratch[t].b, scratch[t].a};
            // With 6 layers, texel 2, map 1 and channel 1 land at 2 * 6 + 4 + 1 = 17, which is
            // layer 5 of that texel.
            for (int32_t k = 0; k < n; ++k)
                out[t * size_t(layers) + size_t(4 * i) + size_t(k)] = channels[k];
        }
    }
}

// Takes the layout GetAlphamaps writes. The weights of all layers are replaced within the block,
// and they are stored as given, without being normalized.
void SplatDatabase::SetAlphamaps(int32_t x, int32_t y, int32_t width, int32_t height, const float* in)
{
    const int32_t layers = GetLayerCount();
    const size_t texels = BlockTexels(width, height);
    if (texels != 0 && in != nullptr)
    {
        dynamic_array<ColorRGBA> scratch(kMemTempAlloc);
        scratch.resize_initialized(texels, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
        for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
        {
            const int32_t n = std::min(layers - 4 * int32_t(i), 4);
            for (size_t t = 0; t < texels; ++t)
            {
                // Channels without a layer are written as 0: with 6 layers, b and a of map 1. For
                // a surplus map n is 0 or less, so its whole block becomes 0.
                float channels[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int32_t k = 0; k < n; ++k)
                    channels[k] = in[t * size_t(layers) + size_t(4 * i) + size_t(k)];
                scratch[t] = ColorRGBA(channels[0], channels[1], channels[2], channels[3]);
            }
            if (Texture2D* map = LookUp(m_AlphaTextures[i].GetInstanceID(), false))
            {
                map->SetPixels(x, y, width, height, int32_t(texels), scratch.data(), 0, 0);
                map->Apply(true, false);
            }
            else
                MORIX_LOG_ERROR_OBJECT(OwnerID(), "splatdatabase alphamap %d is null", int(i));
        }
    }
    // Painting marks the base map as out of date but does not call RecalculateBasemap.
    m_BaseMapDirty = true;
}

// Writes resolution * resolution * layers bytes in the layout of GetAlphamaps. The first pass
// looks up the maps and settles the resolution, which the size of the output depends on; the
// second copies the weights. Without mayLoad, a map that is not in memory counts as null and its
// layers weigh 0.
void SplatDatabase::ExtractAlphamapWeights(dynamic_array<uint8_t>& out, bool mayLoad)
{
    const int32_t layers = GetLayerCount();
    dynamic_array<Texture2D*> maps(kMemTempAlloc);
    maps.resize_initialized(m_AlphaTextures.size(), nullptr);
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        maps[i] = LookUp(m_AlphaTextures[i].GetInstanceID(), !mayLoad);
        if (maps[i] == nullptr)
        {
            MORIX_LOG_ERROR_OBJECT(OwnerID(), "splatdatabase alphamap %d is null", int(i));
            continue;
        }
        const int32_t width = maps[i]->GetDataWidth();
        if (width >= 1 && width != m_AlphamapResolution)
        {
            // Map 0 decides: if the setting is 512 and map 0 is 256 wide, the setting becomes 256
            // and the later maps are compared with that. They never change it themselves.
            if (i == 0)
            {
                MORIX_LOG_WARNING_OBJECT(OwnerID(),
                                         "splatdatabase alphamap %d texture size doesn't match alphamap resolution setting: please "
                                         "resave the terrain asset.",
                                         0);
                m_AlphamapResolution = width;
            }
            else
                MORIX_LOG_ERROR_OBJECT(OwnerID(), "splatdatabase alphamap %d texture size doesn't match to other alphamap textures.",
                                       int(i));
        }
    }
    const int32_t resolution = m_AlphamapResolution;
    const size_t texels = BlockTexels(resolution, resolution);
    out.clear();
    // Sized and zeroed ahead of the early return, so out keeps nothing from an earlier call and is
    // empty when there are no layers or no usable resolution.
    out.resize_initialized(texels * size_t(layers), 0);
    if (texels == 0 || layers == 0)
        return;
    dynamic_array<ColorRGBA32> scratch(kMemTempAlloc);
    scratch.resize_initialized(texels, ColorRGBA32());
    for (size_t i = 0; i < maps.size(); ++i)
    {
        const int32_t n = std::min(layers - 4 * int32_t(i), 4);
        if (n <= 0)
            break;
        Texture2D* map = maps[i];
        std::fill(scratch.begin(), scratch.end(), ColorRGBA32());
        // The height is tested too, because scratch has room for exactly resolution * resolution
        // texels. A map that fails here leaves scratch cleared, so its layers weigh 0.
        if (map == nullptr || map->GetDataWidth() != resolution || map->GetDataHeight() != resolution)
            MORIX_LOG_ERROR_OBJECT(OwnerID(), "splatdatabase alphamap %d is invalid", int(i));
        else if (!map->IsReadable() || !map->GetPixels32(0, scratch.data(), int32_t(texels)))
            // Pixels that cannot be read weigh nothing.
            std::fill(scratch.begin(), scratch.end(), ColorRGBA32());
        for (size_t t = 0; t < texels; ++t)
        {
            const uint8_t channels[4] = {scratch[t].r, scratch[t].g, scratch[t].b, scratch[t].a};
            for (int32_t k = 0; k < n; ++k)
                out[t * size_t(layers) + size_t(4 * i) + size_t(k)] = channels[k];
        }
    }
}

// Replaces the layer list and fits the number of alphamaps to it. Maps that stay keep their
// weights by position, not by layer: removing the first layer from the list does not shift the
// channels. A null array counts as an empty list.
void SplatDatabase::SetSplatPrototypes(const SplatPrototype* prototypes, size_t count)
{
    if (prototypes == nullptr)
        count = 0;
    const size_t need = size_t(AlphamapCountFor(int32_t(std::min<size_t>(count, 1u << 24))));
    while (m_AlphaTextures.size() < need)
    {
        // The current size is the index the new map will have, so it selects the fill. A map that
        // could not be made is stored as ID 0, which still lets the loop advance and end.
        Texture2D* map = CreateAlphamapTexture(FillFor(m_AlphaTextures.size()));
        m_AlphaTextures.push_back(PPtr<Texture2D>::FromInstanceID(map != nullptr ? map->GetInstanceID() : 0));
    }
    if (m_AlphaTextures.size() > need)
    {
        // Surplus textures are destroyed before the list shrinks, since its references are what
        // they are found by.
        for (size_t i = need; i < m_AlphaTextures.size(); ++i)
            if (Texture2D* map = LookUp(m_AlphaTextures[i].GetInstanceID(), false))
                DestroyObjectImmediate(map);
        m_AlphaTextures.resize_uninitialized(need);
    }
    m_Splats.assign(prototypes, prototypes + count);
    RecalculateBasemap(false);
}

// Painted weights are lost: each resized map is filled afresh, which gives layer 0 full weight
// again.
void SplatDatabase::SetAlphamapResolution(int32_t resolution)
{
    m_AlphamapResolution = resolution;
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
        if (Texture2D* map = LookUp(m_AlphaTextures[i].GetInstanceID(), false))
        {
            if (map->Resize(resolution, resolution, kTexFormatARGB32, true))
                FillTextureWithColor(map, FillFor(i));
        }
    RecalculateBasemap(false);
}

// Stores the two numbers only. Unlike SetAlphamapResolution it neither resizes the textures nor
// touches the base map.
void SplatDatabase::SetResolutions(int32_t alphamapResolution, int32_t baseMapResolution)
{
    m_AlphamapResolution = alphamapResolution;
    m_BaseMapResolution = baseMapResolution;
}

void SplatDatabase::SetMaterialRequiresMetallic(bool required)
{
    // Compared before the assignment, so that setting the same value again does not mark the base
    // map dirty.
    if (m_MaterialRequiresMetallic != required)
        m_BaseMapDirty = true;
    m_MaterialRequiresMetallic = required;
}

void SplatDatabase::SetMaterialRequiresSmoothness(bool required)
{
    if (m_MaterialRequiresSmoothness != required)
        m_BaseMapDirty = true;
    m_MaterialRequiresSmoothness = required;
}

Texture2D* SplatDatabase::GetAlphamapTexture(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_AlphaTextures.size())
        return nullptr;
    return LookUp(m_AlphaTextures[size_t(index)].GetInstanceID(), false);
}

// Gives null until the map has an instance ID, so callers do not get one that RegisterBaseMaps has
// yet to handle.
Texture2D* SplatDatabase::GetSpecularMetallicMap() const
{
    return m_SpecularMetallicMap != nullptr && m_SpecularMetallicMap->GetInstanceID() != 0 ? m_SpecularMetallicMap : nullptr;
}

void SplatDatabase::AwakeFromLoad()
{
    CreateMissingAlphamaps();
    // A base map with ID 0 already exists and needs registering only. With no base map, or with
    // one registered earlier, it is recalculated.
    if (m_BaseMap == nullptr || m_BaseMap->GetInstanceID() != 0)
        RecalculateBasemap(false);
    else
        RegisterBaseMaps();
}

void SplatDatabase::RegisterBaseMaps()
{
    // Both maps get their IDs before either is awoken in the second loop. A map that has an ID
    // keeps it along with its hide flags, but is awoken again.
    for (Texture2D* map : {m_BaseMap, m_SpecularMetallicMap})
        if (map != nullptr && map->GetInstanceID() == 0)
        {
            Object::AssignNewInstanceID(map);
            map->SetHideFlags(static_cast<HideFlags>(kSplatBaseMapHideFlags));
        }
    for (Texture2D* map : {m_BaseMap, m_SpecularMetallicMap})
        if (map != nullptr)
            map->AwakeFromLoad(kAwakeModeDefault);
}

bool SplatDatabase::HasUnregisteredBaseMap() const { return m_BaseMap != nullptr && m_BaseMap->GetInstanceID() == 0; }

void SplatDatabase::DestroyBaseMaps()
{
    for (Texture2D** map : {&m_BaseMap, &m_SpecularMetallicMap})
    {
        if (*map == nullptr)
            continue;
        // A registered map has to go through DestroyObjectImmediate, while one with ID 0 can be
        // deleted directly. The pointer is cleared afterwards so that the destructor does not
        // touch a freed map.
        if ((*map)->GetInstanceID() != 0)
            DestroyObjectImmediate(*map);
        else
            Object::Delete(*map);
        *map = nullptr;
    }
}

// Looks without loading. A layer with no texture set also gives false, while normal maps are not
// considered.
bool SplatDatabase::AreTexturesLoaded() const
{
    for (const SplatPrototype& splat : m_Splats)
        if (LookUp(splat.texture.GetInstanceID(), true) == nullptr)
            return false;
    return AreAlphamapsLoaded(false);
}

// An empty list counts as loaded. With mayLoad the look-up may itself bring a map in.
bool SplatDatabase::AreAlphamapsLoaded(bool mayLoad) const
{
    for (const PPtr<Texture2D>& map : m_AlphaTextures)
        if (LookUp(map.GetInstanceID(), !mayLoad) == nullptr)
            return false;
    return true;
}

// Makes a registered square map at the current alphamap resolution, or returns null if the object
// cannot be produced. The caller puts it into m_AlphaTextures.
Texture2D* SplatDatabase::CreateAlphamapTexture(const ColorRGBA& fill)
{
    Object* object =
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemTerrain, CreationMode::kRegister);
    if (object == nullptr)
        return nullptr;
    auto* map = static_cast<Texture2D*>(object);
    map->Reset();
    map->AwakeFromLoad(kAwakeModeDefault);
    map->Resize(m_AlphamapResolution, m_AlphamapResolution, kTexFormatARGB32, true);
    map->SetWrapMode(kTexWrapClamp);
    // Filled after Resize, because the fill covers the image at the size it has by then.
    FillTextureWithColor(map, fill);
    char name[32];
    std::snprintf(name, sizeof(name), "SplatAlpha %u", unsigned(m_AlphaTextures.size()));
    map->SetName(name);
    return map;
}

void SplatDatabase::CreateMissingAlphamaps()
{
    // A stored list shorter than the layers need is grown, so that every layer has a channel.
    const size_t need = size_t(AlphamapCountFor(GetLayerCount()));
    if (m_AlphaTextures.size() < need)
        m_AlphaTextures.resize_initialized(need, PPtr<Texture2D>());
    // Catches the empty references just added as well as stored ones whose texture cannot be
    // found. Maps beyond the needed count are left alone.
    for (size_t i = 0; i < need; ++i)
        if (LookUp(m_AlphaTextures[i].GetInstanceID(), false) == nullptr)
        {
            Texture2D* map = CreateAlphamapTexture(FillFor(i));
            m_AlphaTextures[i] = PPtr<Texture2D>::FromInstanceID(map != nullptr ? map->GetInstanceID() : 0);
            // The new map holds the default fill instead of painted weights, so an existing base
            // map may no longer match.
            m_BaseMapDirty = true;
        }
}

// Expects a texture with four bytes per texel in the order a, r, g, b, as kTexFormatARGB32 has.
void FillTextureWithColor(Texture2D* texture, const ColorRGBA& color)
{
    ImageBuffer image;
    if (texture == nullptr || !texture->GetWritableImage(image, 0, 0) || image.GetData() == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(texture != nullptr ? texture->GetInstanceID() : 0, "Unable to retrieve image reference");
        return;
    }
    // A NaN channel gives 0 (std::clamp would hand it on to the conversion to int).
    auto toByte = [](float v) { return uint8_t(int((v > 0.0f ? std::min(v, 1.0f) : 0.0f) * 255.0f + 0.5f)); };
    // Adding 0.5 rounds to the nearest byte: 0.5 gives 128, and 1 gives 255.5, cut to 255. The
    // fill of map 0 becomes the bytes 0, 255, 0, 0.
    const uint8_t bytes[4] = {toByte(color.a), toByte(color.r), toByte(color.g), toByte(color.b)};
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    for (int32_t y = 0; y < image.GetHeight(); ++y)
    {
        // The row address comes from the image, so the loop does not assume that rows follow each
        // other without padding.
        uint8_t* row = image.GetRow(y);
        for (int32_t x = 0; x < image.GetWidth(); ++x)
            std::memcpy(row + size_t(x) * 4, &word, 4);
    }
    texture->Apply(true, false);
}
} // namespace morix
