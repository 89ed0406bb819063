// The base map and the specular-or-metallic map built on the CPU from the splat layers: one
// mip of each layer texture, chosen so that one of its texels covers about one base-map texel,
// walked in 16.16 fixed point with the masks as the wrap, blended with packed two-channel
// multiplies (or, for sRGB layers in linear colour space, in squared floats).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Modules/Terrain/Heightmap.h"
#include "Modules/Terrain/SplatDatabase.h"
#include "Modules/Terrain/TerrainDataOwner.h"

namespace morix
{
namespace
{
// Truncation toward zero that never leaves the int32 range (NaN gives 0): hostile tile sizes
// must not reach an undefined conversion.
int32_t Truncate(float value)
{
    // NaN must be caught first: it compares false with both limits below and would fall through to
    // the cast.
    if (!(value == value))
        return 0;
    // 2147483520 is the largest float below 2^31. The next one up, 2147483648, no longer fits an
    // int32, so the cut is made here and not at INT32_MAX, which a float cannot hold exactly.
    if (value >= 2147483520.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

// Positions, steps and offset are 16.16 fixed point, counted in texels of the chosen mip. offsetU
// is added again at the start of each row, while curV is carried from row to row, so a set of
// samplers serves one blend pass.
struct SplatSampler
{
    uint32_t maskU = 0, maskV = 0, stepU = 0, stepV = 0, curU = 0, curV = 0, offsetU = 0;
    int32_t mipWidth = 1;
    size_t first = 0; // the layer's first texel in the shared texel array
};

// A NaN channel (a damaged layer's specular colour) gives 0: std::clamp would hand it on to a
// conversion to int that has no value for it.
uint8_t ColorByte(float v) { return uint8_t(int((v > 0.0f ? std::min(v, 1.0f) : 0.0f) * 255.0f + 0.5f)); }

// The first channel goes in the lowest byte, the order that SplatByteContribution and the float
// unpacking with shifts of 8 * k rely on.
uint32_t PackRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}

uint32_t PackRGBA(const ColorRGBA32& c) { return PackRGBA(c.r, c.g, c.b, c.a); }

// One layer's mip whose texel covers about one base-map texel, appended to texels, and the
// sampler's fixed-point walk over it (tiling and offset across the terrain's size).
void SampleSplatLayer(Texture2D& texture, const SplatPrototype& splat, const Vector3f& size, float base, bool requiresSmoothness,
                      int32_t owner, SplatSampler& sampler, dynamic_array<uint32_t>& texels)
{
    // How often the texture repeats across the terrain: a size of 1000 with tiles of 15 gives
    // about 66.67.
    const float tilesX = size.x / splat.tileSize.x, tilesZ = size.z / splat.tileSize.y;
    // Base-map texels covered by one tile: 512 / 66.67 = 7.68, cut to 7. The floor of 1 keeps the
    // division for the ratio defined when a tile is smaller than a texel.
    const int32_t px = std::max(1, Truncate(base / tilesX)), pz = std::max(1, Truncate(base / tilesZ));
    const float offX = splat.tileOffset.x / size.x * tilesX, offZ = splat.tileOffset.y / size.z * tilesZ;
    const int32_t width = texture.GetDataWidth(), height = texture.GetDataHeight();
    // Mip texels per base-map texel, as an area. A 512 x 512 texture over 7 x 7 texels gives
    // 262144 / 49 = 5349; half its log2 is 6.19, so mip 6, 8 texels wide, is read.
    const int64_t ratio = (int64_t(width) * height) / (int64_t(px) * pz);
    int32_t mip = Truncate(0.5f * log2f(float(ratio)));
    // A texture with fewer texels than its tile covers gives ratio 0, whose log2 is minus
    // infinity; Truncate turns that into INT32_MIN and this clamp into mip 0. The upper bound
    // keeps to mips the image has.
    mip = mip < 0 ? 0 : std::min(mip, std::max(texture.GetImageData()->GetMipCount(), 1) - 1);
    const TextureFormat format = texture.GetImageData()->GetFormat();
    // Shifting can take the short side of a long texture to 0, as 8 >> 4 does. A zero size would
    // leave no texels to read and make the mask below wrap to 0xFFFFFFFF.
    const int32_t least = std::max(GetFormatMinimumMipSize(format), 1);
    const int32_t mipWidth = std::max(width >> mip, least), mipHeight = std::max(height >> mip, least);
    const size_t count = size_t(mipWidth) * size_t(mipHeight);
    dynamic_array<ColorRGBA32> read(kMemTempAlloc);
    read.resize_initialized(count, ColorRGBA32());
    // A failed read may have left part of the buffer written, so it is reset as a whole; the layer
    // then still takes part in the blend, with default texels.
    if (!texture.GetPixels32(mip, read.data(), int32_t(count)))
    {
        std::fill(read.begin(), read.end(), ColorRGBA32());
        MORIX_LOG_ERROR_OBJECT(owner, "Failed to get pixels of splat texture");
    }
    // The base map's alpha carries smoothness. A format without alpha has none to offer, so the
    // layer's constant is put in, truncated: 0.5 becomes 127.
    if (requiresSmoothness && !HasAlphaTextureFormat(format))
        for (ColorRGBA32& texel : read)
            texel.a = uint8_t(Truncate(splat.smoothness * 255.0f));
    for (const ColorRGBA32& texel : read)
        texels.push_back(PackRGBA(texel));
    sampler.mipWidth = mipWidth;
    // An AND never gives more than its mask, so the whole part stays below the mip size. For a
    // power of two it is the repeat wrap: width 8 gives 0x7FFFF, and position 8.25 becomes 0.25.
    sampler.maskU = uint32_t(mipWidth) * 65536u - 1u;
    sampler.maskV = uint32_t(mipHeight) * 65536u - 1u;
    // Mip texels advanced per base-map texel: 66.67 * 8 / 512 is about 1.04, or 68266 in 16.16. A
    // negative tile size gives a negative step, which as a uint32 wraps modulo 2^32 and walks
    // backwards.
    sampler.stepU = uint32_t(Truncate(tilesX * float(mipWidth) / base * 65536.0f));
    sampler.stepV = uint32_t(Truncate(tilesZ * float(mipHeight) / base * 65536.0f));
    sampler.offsetU = uint32_t(Truncate(float(mipWidth) * offX * 65536.0f));
    // Starts half a step in, so that samples fall at the centres of base-map texels. The halving
    // is done signed, because a negative step halved as a uint32 would become a large positive
    // one.
    sampler.curV = (uint32_t(int32_t(sampler.stepV) / 2) + uint32_t(Truncate(offZ * float(mipHeight) * 65536.0f))) & sampler.maskV;
}

// The base map's rows: every layer's texels, walked along the row in fixed point, weighted by
// the alpha map texel under each pixel. floats, when given, holds the texels as floats, which
// are blended squared (sRGB layers in linear colour space).
void BlendBaseMap(ImageBuffer& image, int32_t baseSize, const uint8_t* weights, int64_t resolution, dynamic_array<SplatSampler>& samplers,
                  const dynamic_array<uint32_t>& texels, const float* floats)
{
    const size_t layers = samplers.size();
    const bool floatPath = floats != nullptr;
    // Weight texels per base-map texel in 16.16, rounded down so that the last column and row stay
    // inside the weights. Resolution 512 under a base size of 1024 gives 32768, and pixel 3 reads
    // weight texel 1. The caller has ruled out a zero baseSize.
    const uint64_t a = uint64_t(resolution << 16) / uint64_t(baseSize);
    // The weight texel of every column, as an offset into a weight row.
    dynamic_array<uint32_t> columns(kMemTempAlloc);
    columns.resize_uninitialized(size_t(baseSize));
    // The layer count is multiplied in here because the weights of one texel lie side by side; the
    // layer's own index is added once per row, through the start of w.
    for (int32_t x = 0; x < baseSize; ++x)
        columns[size_t(x)] = uint32_t(((uint64_t(x) * a) >> 16) * layers);
    dynamic_array<float> rowSums(kMemTempAlloc);
    if (floatPath)
        rowSums.resize_uninitialized(size_t(baseSize) * 4);
    uint64_t rowAcc = 0;
    for (int32_t y = 0; y < baseSize; ++y)
    {
        uint32_t* row = reinterpret_cast<uint32_t*>(image.GetRow(y));
        // The nearest weight row is taken without interpolation. rowAcc grows by a for each row
        // and so equals y * a.
        const uint8_t* weightRow = weights + size_t(rowAcc >> 16) * size_t(resolution) * layers;
        // Both paths add layer after layer into the row, so it must start from zero.
        if (floatPath)
            std::fill(rowSums.begin(), rowSums.end(), 0.0f);
        else
            std::memset(row, 0, size_t(baseSize) * 4);
        // Layer by layer along the row: each pixel still sums its layers in layer order.
        for (size_t j = 0; j < layers; ++j)
        {
            SplatSampler& s = samplers[j];
            // U starts afresh on each row, half a step in plus the tiling offset, so that all rows
            // line up.
            uint32_t curU = (uint32_t(int32_t(s.stepU) / 2) + s.offsetU) & s.maskU;
            // The whole part of V picks the mip row. It is constant along the base-map row, which
            // leaves only U to advance in the inner loops.
            const int64_t rowOffset = int64_t(int16_t(uint16_t(s.curV >> 16))) * s.mipWidth;
            const uint32_t stepU = s.stepU, maskU = s.maskU;
            const uint8_t* w = weightRow + j;
            if (!floatPath)
            {
                const uint32_t* layerRow = texels.data() + s.first + rowOffset;
                for (int32_t x = 0; x < baseSize; ++x)
                {
                    // The packed sum has no guard between channels: it relies on a pixel's weights
                    // adding up to at most 255. Then a channel reaches 254 at most (255 * 255 >>
                    // 8), and nothing carries into its neighbour.
                    row[x] += SplatByteContribution(layerRow[curU >> 16], w[columns[size_t(x)]]);
                    curU = (curU + stepU) & maskU;
                }
            }
            else
            {
                const float* layerRow = floats + (s.first + rowOffset) * 4;
                for (int32_t x = 0; x < baseSize; ++x)
                {
                    const float* f = layerRow + size_t(curU >> 16) * 4;
                    const float weight = float(w[columns[size_t(x)]]) / 255.0f;
                    float* d = &rowSums[size_t(x) * 4];
                    for (int k = 0; k < 4; ++k)
                    {
                        // Squaring stands in for the sRGB to linear conversion, and the square
                        // root at the end of the row undoes it. Values 0.5 and 1.0 at half weight
                        // each give 0.125 + 0.5 = 0.625, whose root is 0.79, where a plain average
                        // would give 0.75.
                        const float square = f[k] * f[k];
                        d[k] = d[k] + square * weight;
                    }
                    curU = (curU + stepU) & maskU;
                }
            }
            // V moves on once per row and layer, after the row has been read.
            s.curV = (s.curV + s.stepV) & s.maskV;
        }
        if (floatPath)
            for (int32_t x = 0; x < baseSize; ++x)
            {
                uint32_t packed = 0;
                // With weights adding up to at most 1 the root stays within 0 to 1 and the byte
                // within 0 to 255; the mask merely keeps a channel out of its neighbours' bits.
                for (int k = 0; k < 4; ++k)
                    packed |= (uint32_t(Truncate(std::sqrt(rowSums[size_t(x) * 4 + size_t(k)]) * 255.0f)) & 0xFFu) << (8 * k);
                row[x] = packed;
            }
        rowAcc += a;
    }
}

// The second map: each layer's specular (or metallic) colour weighted by the alpha map.
void BlendSpecularMetallicMap(ImageBuffer& second, int32_t secondSize, const uint8_t* weights, int64_t resolution,
                              const dynamic_array<uint32_t>& colors)
{
    const size_t layers = colors.size();
    // The caller keeps secondSize at or below the weight resolution, so this step is at least 1.0
    // and weight texels are skipped, not averaged: 512 over 128 reads every fourth one.
    const uint64_t a2 = uint64_t(resolution << 16) / uint64_t(secondSize);
    for (int32_t y = 0; y < secondSize; ++y)
    {
        uint32_t* row = reinterpret_cast<uint32_t*>(second.GetRow(y));
        const uint8_t* weightRow = weights + size_t((uint64_t(y) * a2) >> 16) * size_t(resolution) * layers;
        for (int32_t x = 0; x < secondSize; ++x)
        {
            const uint8_t* w = weightRow + size_t((uint64_t(x) * a2) >> 16) * layers;
            uint32_t sum = 0;
            for (size_t j = 0; j < layers; ++j)
                sum += SplatByteContribution(colors[j], w[j]);
            std::memcpy(&row[x], &sum, 4);
        }
    }
}
} // namespace

// Reuses a map that already fits, resizes one that does not, and creates one where there is none.
// The reference is set only after a successful creation, so a failure leaves a null map null.
bool SplatDatabase::ObtainMap(Texture2D*& map, int32_t size)
{
    if (map != nullptr)
    {
        const bool fits = map->GetDataWidth() == size && map->GetDataHeight() == size && map->GetTextureFormat() == kTexFormatRGBA32 &&
                          (map->GetCreationFlags() & kTexture2DCreateMipmaps) != 0 && map->GetImageData() != nullptr;
        if (fits)
            return true;
        if (map->Resize(size, size, kTexFormatRGBA32, true))
            return true;
        MORIX_LOG_ERROR_OBJECT(OwnerID(), "Unable to create base map");
        return false;
    }
    // Deferred insertion makes the object without registering it, so the loading thread can take
    // this path too. A main-thread rebuild registers the maps at its end.
    Object* object = ProduceObjectOfClass<Texture2D>(kMemTerrain, CreationMode::kDeferInsert);
    if (object == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(OwnerID(), "Unable to create base map");
        return false;
    }
    auto* made = static_cast<Texture2D*>(object);
    made->Reset();
    if (!made->InitTexture(size, size, kTexFormatRGBA32, kTexture2DCreateMipmaps, 1, -1, 0))
    {
        // Nothing else refers to the object yet, so it has to be deleted here.
        Object::Delete(made);
        MORIX_LOG_ERROR_OBJECT(OwnerID(), "Unable to create base map");
        return false;
    }
    map = made;
    return true;
}

// Sizes the two maps, gathers the layers' texels, reads the weights, blends mip 0 of both and
// builds their mips. Each early return leaves the dirty flag and the recorded colour space as they
// were, so a pending rebuild stays pending.
void SplatDatabase::RecalculateBasemap(bool threaded)
{
    if (threaded && !AreTexturesLoaded())
        return;
    const int32_t baseSize = m_BaseMapResolution;
    // Below 4 the second map's size and every sampler step would divide by zero.
    if (baseSize < 4 || m_AlphamapResolution < 1)
    {
        MORIX_LOG_ERROR_OBJECT(OwnerID(), "Unable to create base map");
        return;
    }
    if (!ObtainMap(m_BaseMap, baseSize))
        return;
    // A quarter of the base map, but never finer than the weights it is made from: base 1024 with
    // alphamaps of 128 gives 128, not 256. A base size of 4 gives 1.
    const int32_t secondSize = std::min(baseSize / 4, m_AlphamapResolution);
    if (!ObtainMap(m_SpecularMetallicMap, secondSize))
        return;

    const Vector3f size = m_Owner.GetHeightmap().GetSize();
    const size_t layers = m_Splats.size();
    const float base = float(baseSize);
    dynamic_array<SplatSampler> samplers(kMemTempAlloc);
    samplers.resize_initialized(layers, SplatSampler());
    dynamic_array<uint32_t> texels(kMemTempAlloc);
    bool anySRGB = false;
    for (size_t j = 0; j < layers; ++j)
    {
        const SplatPrototype& splat = m_Splats[j];
        SplatSampler& sampler = samplers[j];
        // Recorded before any texel is added, for the white fallback texel as well as for a
        // sampled mip.
        sampler.first = texels.size();
        Texture2D* texture = LookUp(splat.texture.GetInstanceID(), threaded);
        const bool hasPixels = texture != nullptr && texture->GetImageData() != nullptr && texture->GetImageData()->GetData() != nullptr &&
                               texture->GetDataWidth() > 0 && texture->GetDataHeight() > 0;
        if (!hasPixels)
        {
            if (texture != nullptr)
                MORIX_LOG_ERROR_OBJECT(
                    OwnerID(), "TerrainData is missing splat texture %d(%s), make sure it is marked for read/write in the importer.",
                    int(j), texture->GetName());
            else if (Texture2D* normal = LookUp(splat.normalMap.GetInstanceID(), threaded))
                MORIX_LOG_ERROR_OBJECT(OwnerID(), "TerrainData is missing splat texture %d(but has normal map %s)", int(j),
                                       normal->GetName());
            else
                MORIX_LOG_ERROR_OBJECT(OwnerID(), "TerrainData is missing splat texture %d.", int(j));
            // A layer without pixels becomes one white texel. Its sampler keeps the default zero
            // masks and steps, so each position reads that texel, and the layer shows white
            // according to its weight.
            texels.push_back(0xFFFFFFFFu);
            continue;
        }
        // One sRGB layer is enough to make the whole base map sRGB.
        if (texture->GetColorSpaceMode() == kTexColorSpaceSRGB)
            anySRGB = true;
        SampleSplatLayer(*texture, splat, size, base, m_MaterialRequiresSmoothness, OwnerID(), sampler, texels);
    }

    const int32_t activeColorSpace = GetActiveColorSpace();
    const int32_t wantedMode = anySRGB ? kTexColorSpaceSRGB : kTexColorSpaceLinear;
    // This must come before the writable images are fetched, since InitTexture sets the texture up
    // anew.
    if (m_BaseMap->GetColorSpaceMode() != wantedMode)
    {
        m_BaseMap->SetColorSpaceMode(wantedMode);
        if (activeColorSpace == kColorSpaceLinear &&
            !m_BaseMap->InitTexture(baseSize, baseSize, kTexFormatRGBA32, kTexture2DCreateMipmaps, 1, -1, 0))
        {
            MORIX_LOG_ERROR_OBJECT(OwnerID(), "Unable to create base map");
            return;
        }
    }
    const bool floatPath = anySRGB && activeColorSpace == kColorSpaceLinear;
    dynamic_array<float> floats(kMemTempAlloc);
    if (floatPath)
    {
        floats.resize_uninitialized(texels.size() * 4);
        for (size_t t = 0; t < texels.size(); ++t)
            for (size_t k = 0; k < 4; ++k)
                floats[t * 4 + k] = float((texels[t] >> (8 * k)) & 0xFFu) / 255.0f;
    }

    dynamic_array<uint8_t> weights(kMemTempAlloc);
    // Loading missing alphamaps is left to the main thread.
    ExtractAlphamapWeights(weights, !threaded);
    const int64_t resolution = m_AlphamapResolution;
    ImageBuffer image, second;
    // The blend loops index the weights without checks of their own, so the array must hold
    // exactly R * R * L bytes.
    if (!m_BaseMap->UnshareData() || !m_BaseMap->GetWritableImage(image, 0, 0) || !m_SpecularMetallicMap->UnshareData() ||
        !m_SpecularMetallicMap->GetWritableImage(second, 0, 0) || resolution < 1 ||
        weights.size() != size_t(resolution * resolution) * layers)
    {
        MORIX_LOG_ERROR_OBJECT(OwnerID(), "Unable to create base map");
        return;
    }

    // Without layers the blend would leave zeros; the base map is made opaque white instead. The
    // second map still runs and comes out as zeros.
    if (layers == 0)
    {
        for (int32_t y = 0; y < baseSize; ++y)
            std::memset(image.GetRow(y), 0xFF, size_t(baseSize) * 4);
    }
    else
    {
        BlendBaseMap(image, baseSize, weights.data(), resolution, samplers, texels, floatPath ? floats.data() : nullptr);
    }

    dynamic_array<uint32_t> colors(kMemTempAlloc);
    for (const SplatPrototype& splat : m_Splats)
    {
        const Vector4f& v = splat.specularMetallic;
        // Metallic is one number, w, repeated in r, g and b; the specular colour is x, y and z.
        if (m_MaterialRequiresMetallic)
            colors.push_back(PackRGBA(ColorByte(v.w), ColorByte(v.w), ColorByte(v.w), 255));
        else
            colors.push_back(PackRGBA(ColorByte(v.x), ColorByte(v.y), ColorByte(v.z), 255));
    }
    BlendSpecularMetallicMap(second, secondSize, weights.data(), resolution, colors);

    TextureSettings settings;
    settings.wrapU = settings.wrapV = settings.wrapW = kTexWrapClamp;
    // The blends wrote mip 0 alone, so the smaller mips are derived only now.
    for (Texture2D* map : {m_BaseMap, m_SpecularMetallicMap})
    {
        map->GetSettingsForWrite() = settings;
        map->RebuildMipMap();
    }
    if (!threaded)
        RegisterBaseMaps();
    // Recorded only after a complete build, because GetBasemap compares it to decide whether to
    // build again.
    m_ColorSpace = activeColorSpace;
    m_BaseMapDirty = false;
}

void SplatDatabase::RecalculateBasemapIfDirty()
{
    if (m_BaseMapDirty)
        RecalculateBasemap(false);
}

// The colour space decides both the blend path and the map's colour mode, so a change forces a
// full rebuild inside this getter.
Texture2D* SplatDatabase::GetBasemap()
{
    if (m_ColorSpace != GetActiveColorSpace())
        RecalculateBasemap(false);
    return m_BaseMap != nullptr && m_BaseMap->GetInstanceID() != 0 ? m_BaseMap : nullptr;
}

// Rebuilds at once, resizing the existing maps. RecalculateBasemap refuses sizes below 4 before it
// touches them.
void SplatDatabase::SetBaseMapResolution(int32_t resolution)
{
    m_BaseMapResolution = resolution;
    RecalculateBasemap(false);
}
} // namespace morix
