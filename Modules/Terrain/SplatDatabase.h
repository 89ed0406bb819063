#pragma once
// SplatDatabase: the texture layers of a TerrainData and their weight maps. Layer l lives in
// alphamap l / 4, channel l mod 4 (r, g, b, a); the list holds ceil(L / 4) ARGB32 textures with
// mips and Clamp wrap, named "SplatAlpha %u", the first made filled with layer 0's full weight.
// Blocks of weights go in and out as floats, out[(row * width + column) * L + l] in the
// texture's texel order. A missing alphamap reads as zeros with one error per call and map.
//
// From the layers and weights it builds two hidden maps (SplatDatabaseBasemap.cpp): the base
// map, every layer's texture blended at the base-map resolution in 16.16 fixed point with
// packed two-channel multiplies, and the specular-or-metallic map of the layers' constant
// colours at a quarter of it. The loading thread may build them unregistered; the main
// thread's awake registers them.
//
// Main thread, except RecalculateBasemapThreaded and AreTexturesLoaded (the loading thread).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Objects/BaseObject/PPtr.h"

namespace morix
{
class TerrainDataOwner;
class Texture2D;

// One texture layer: its texture and normal map, tiling and surface values.
struct SplatPrototype
{
    static constexpr const char* kTypeName = "SplatPrototype";
    PPtr<Texture2D> texture;
    PPtr<Texture2D> normalMap;
    Vector2f tileSize = Vector2f(15.0f, 15.0f);
    Vector2f tileOffset = Vector2f(0.0f, 0.0f);
    Vector4f specularMetallic = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    float smoothness = 0.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Hide hidden, never saved: the flags of the built base maps.
constexpr int32_t kSplatBaseMapHideFlags = 61;

class SplatDatabase
{
public:
    static constexpr const char* kTypeName = "SplatDatabase";
    static const char* GetTypeString() { return kTypeName; }

    explicit SplatDatabase(TerrainDataOwner& owner);
    ~SplatDatabase();
    SplatDatabase(const SplatDatabase&) = delete;
    SplatDatabase& operator=(const SplatDatabase&) = delete;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    dynamic_array<SplatPrototype>& GetSplatPrototypes() { return m_Splats; }
    const dynamic_array<SplatPrototype>& GetSplatPrototypes() const { return m_Splats; }
    dynamic_array<PPtr<Texture2D>>& GetAlphaTextures() { return m_AlphaTextures; }
    int32_t GetAlphamapResolution() const { return m_AlphamapResolution; }
    int32_t GetBaseMapResolution() const { return m_BaseMapResolution; }
    int32_t GetColorSpace() const { return m_ColorSpace; }
    bool GetMaterialRequiresMetallic() const { return m_MaterialRequiresMetallic; }
    bool GetMaterialRequiresSmoothness() const { return m_MaterialRequiresSmoothness; }
    bool IsBaseMapDirty() const { return m_BaseMapDirty; }
    TerrainDataOwner& GetOwner() const { return m_Owner; }
    int32_t GetLayerCount() const { return int32_t(m_Splats.size()); }

    // Weight blocks as floats; out and in hold width * height * L values. Out-of-range blocks
    // are refused by the texture's own checks (the layers then read as zero).
    void GetAlphamaps(int32_t x, int32_t y, int32_t width, int32_t height, float* out);
    void SetAlphamaps(int32_t x, int32_t y, int32_t width, int32_t height, const float* in);
    // Every weight as a byte, out[texel * L + l] over R * R texels, after the size checks.
    void ExtractAlphamapWeights(dynamic_array<uint8_t>& out, bool mayLoad);

    // New layers: the alphamaps grown or cut to fit, then the base maps rebuilt.
    void SetSplatPrototypes(const SplatPrototype* prototypes, size_t count);
    // Every alphamap re-made at r, all weights back to layer 0, base maps rebuilt.
    void SetAlphamapResolution(int32_t resolution);
    void SetBaseMapResolution(int32_t resolution);
    void SetResolutions(int32_t alphamapResolution, int32_t baseMapResolution);
    void SetMaterialRequiresMetallic(bool required);
    void SetMaterialRequiresSmoothness(bool required);

    // Alphamap i, null for an index outside the list, a 0 entry or one that cannot be had.
    Texture2D* GetAlphamapTexture(int32_t index) const;
    // Null while the map has no instance ID (built on the loading thread, not yet registered).
    Texture2D* GetBasemap();
    Texture2D* GetSpecularMetallicMap() const;
    // The maps themselves, registered or not.
    Texture2D* GetBaseMapObject() const { return m_BaseMap; }
    Texture2D* GetSpecularMetallicMapObject() const { return m_SpecularMetallicMap; }

    void RecalculateBasemap(bool threaded);
    void RecalculateBasemapThreaded() { RecalculateBasemap(true); }
    void RecalculateBasemapIfDirty();
    void SetBaseMapDirty(bool dirty) { m_BaseMapDirty = dirty; }

    // After load or creation: missing alphamaps made, then a rebuild or the registration of
    // maps the loading thread built.
    void AwakeFromLoad();
    void RegisterBaseMaps();
    bool HasUnregisteredBaseMap() const;
    void DestroyBaseMaps();

    // Thread-safe, never loads: every layer texture and alphamap in memory as a Texture2D.
    bool AreTexturesLoaded() const;
    bool AreAlphamapsLoaded(bool mayLoad) const;
    // A new alphamap (not listed) filled with the colour.
    Texture2D* CreateAlphamapTexture(const ColorRGBA& fill);
    // Entries 0 .. ceil(L / 4) - 1 that are 0 or unreachable re-made; a short list is grown.
    void CreateMissingAlphamaps();

private:
    int32_t OwnerID() const;
    Texture2D* LookUp(InstanceID id, bool threaded) const;
    bool ObtainMap(Texture2D*& map, int32_t size);

    TerrainDataOwner& m_Owner;
    dynamic_array<SplatPrototype> m_Splats;
    dynamic_array<PPtr<Texture2D>> m_AlphaTextures;
    Texture2D* m_BaseMap = nullptr;
    Texture2D* m_SpecularMetallicMap = nullptr;
    int32_t m_AlphamapResolution = 512;
    int32_t m_BaseMapResolution = 512;
    int32_t m_ColorSpace = -1;
    bool m_MaterialRequiresMetallic = true;
    bool m_MaterialRequiresSmoothness = true;
    bool m_BaseMapDirty = true;
};

// One colour in every texel of mip 0 (bytes A, R, G, B with the image's row pitch), then applied;
// "Unable to retrieve image reference" without a writable image. 4-byte formats only.
void FillTextureWithColor(Texture2D* texture, const ColorRGBA& color);

// The base map's packed blend, exposed for its benchmark: the byte rule's contribution of one
// RGBA word (R in bits 0-7) at weight w, two channels per multiply.
inline uint32_t SplatByteContribution(uint32_t c, uint32_t w)
{
    return ((((c & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu) | ((((c & 0xFF00FF00u) >> 8) * w) & 0xFF00FF00u);
}
} // namespace morix
