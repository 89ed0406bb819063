#pragma once
// SpriteAtlas (class 687078895): the shared textures many sprites are packed into. For each
// packed sprite it keeps the atlas-side placement (texture, rectangle, texture-coordinate
// transform) under the sprite's render-data key, the packed sprites with their names, a tag under
// which scripts register it, and a variant flag that is only reported.
//
// The placement table is the engine's open-addressing map, and the stored form lists its entries
// in bucket order, so the key hash (SpookyHash of the key's 24 bytes, folded to 32 bits) decides
// the bytes written. Loading an atlas registers nothing (SpriteAtlasManager::Register does).
//
// Main thread, except reading from a file on the loading thread before the atlas is awake.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/HashMapCore.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"

namespace morix
{
// One sprite's packed placement; the like-named fields of SpriteRenderData.
struct SpriteAtlasData
{
    static constexpr int kTransferVersion = 1;
    static const char* GetTypeString() { return "SpriteAtlasData"; }

    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect{0.0f, 0.0f, 0.0f, 0.0f};
    Vector2f textureRectOffset{0.0f, 0.0f};
    Vector2f atlasRectOffset{0.0f, 0.0f};
    Vector4f uvTransform{0.0f, 0.0f, 0.0f, 0.0f};
    float downscaleMultiplier = 1.0f;
    uint32_t settingsRaw = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// SpookyHash of the GUID words and the 64-bit number (little-endian), seeds 0, the four 32-bit
// words of the result XORed.
uint32_t HashSpriteRenderDataKey(const SpriteRenderDataKey& key);

struct SpriteRenderDataKeyPolicy
{
    static uint32_t Hash(const SpriteRenderDataKey& key) { return HashSpriteRenderDataKey(key); }
    static bool Equal(const SpriteRenderDataKey& stored, const SpriteRenderDataKey& key)
    {
        return stored.second == key.second && stored.first == key.first;
    }
    static void ConstructKey(void* where, const SpriteRenderDataKey& key, MemoryLabel) { ::new (where) SpriteRenderDataKey(key); }
};

using SpriteAtlasRenderDataMap = HashMapCore<SpriteRenderDataKey, SpriteAtlasData, SpriteRenderDataKeyPolicy>;

class SpriteAtlas : public NamedObject
{
public:
    explicit SpriteAtlas(MemoryLabel label);
    ~SpriteAtlas() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The placement stored under the sprite's render-data key, or null.
    const SpriteAtlasData* FindSpriteRenderData(const Sprite& sprite) const;
    // Appends the packed sprites whose name equals name (same bytes), in packing order; only the
    // first with firstOnly.
    void FindSpritesByName(dynamic_array<InstanceID>& out, const char* name, size_t nameLength, bool firstOnly) const;

    const dynamic_array<PPtr<Sprite>>& GetPackedSprites() const { return m_PackedSprites; }
    const dynamic_array<String>& GetPackedSpriteNames() const { return m_PackedSpriteNamesToIndex; }
    const SpriteAtlasRenderDataMap& GetRenderDataMap() const { return m_RenderDataMap; }
    const String& GetTag() const { return m_Tag; }
    bool IsVariant() const { return m_IsVariant; }

    // For code that builds atlases at run time (and tests): a repeated key keeps its first value.
    void AddPackedSprite(Sprite* sprite, const char* name, const SpriteAtlasData* data);
    void SetTag(const char* tag) { m_Tag = String(tag, kMemString); }

private:
    SpriteAtlasRenderDataMap m_RenderDataMap;
    dynamic_array<PPtr<Sprite>> m_PackedSprites;
    dynamic_array<String> m_PackedSpriteNamesToIndex;
    String m_Tag;
    bool m_IsVariant = false;
};
void RegisterClass_SpriteAtlas();
} // namespace morix
