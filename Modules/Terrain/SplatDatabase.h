#pragma once
// SplatDatabase: the texture layers of a TerrainData and their weight maps, as stored data (the
// base map and the layers' behaviour come later): the splat prototypes, the alpha textures (one
// per four layers, layer i in channel i mod 4 of texture i / 4), the alphamap and base-map
// resolutions, the colour space and the two material flags.
//
// Main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Objects/BaseObject/PPtr.h"

namespace morix
{
class TerrainData;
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

class SplatDatabase
{
public:
    static constexpr const char* kTypeName = "SplatDatabase";
    static const char* GetTypeString() { return kTypeName; }

    explicit SplatDatabase(TerrainData& owner);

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
    TerrainData& GetOwner() const { return m_Owner; }

private:
    TerrainData& m_Owner;
    dynamic_array<SplatPrototype> m_Splats;
    dynamic_array<PPtr<Texture2D>> m_AlphaTextures;
    int32_t m_AlphamapResolution = 512;
    int32_t m_BaseMapResolution = 512;
    int32_t m_ColorSpace = -1;
    bool m_MaterialRequiresMetallic = true;
    bool m_MaterialRequiresSmoothness = true;
};
} // namespace morix
