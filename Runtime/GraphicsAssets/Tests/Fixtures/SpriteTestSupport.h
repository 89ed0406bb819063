#pragma once
// Sprites and textures for tests, made as the engine makes them and deleted at tear-down, over a
// device whose buffers live in host memory (so uploads can be read back), and a SpriteUser that
// records what its sprite tells it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Tools/TestSupport/HostBufferSpyDevice.h"

namespace morix::test
{
class SpriteTest : public ::testing::Test
{
protected:
    // Textures keep the sizes they are made with (no padding to powers of two).
    void SetUp() override
    {
        m_Caps = GraphicsCapabilitiesInstance();
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.maxTextureSize = 16384;
        caps.npotSupport = 2;
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::Delete(*it);
        m_Objects.clear();
        GraphicsCapabilitiesInstance() = m_Caps;
    }

    // A sprite awoken as a loaded one (it has an ID).
    Sprite* MakeSprite(bool awake = true)
    {
        Sprite* sprite = static_cast<Sprite*>(
            ProduceObject(&Sprite::s_TypeRecord, &Sprite::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        EXPECT_NE(sprite, nullptr);
        m_Objects.push_back(sprite);
        if (awake)
            sprite->AwakeFromLoad(kAwakeModeLoadedFromFile);
        return sprite;
    }
    Texture2D* MakeTexture(int32_t width, int32_t height)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            ProduceObject(&Texture2D::s_TypeRecord, &Texture2D::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        EXPECT_NE(texture, nullptr);
        if (texture == nullptr)
            return nullptr;
        m_Objects.insert(m_Objects.begin(), texture);
        if (width > 0 && height > 0)
        {
            EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        }
        return texture;
    }
    // A full-rectangle sprite of a texture.
    Sprite* MakeQuadSprite(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits)
    {
        Sprite* sprite = MakeSprite();
        sprite->SetRectAndPivot(rect, pivot);
        sprite->SetPixelsToUnits(pixelsToUnits);
        SpriteRenderData& data = sprite->GetRenderData();
        data.texture = PPtr<Texture2D>(texture);
        data.textureRect = rect;
        data.GenerateQuadMesh(rect, sprite->GetOffset(), pixelsToUnits);
        return sprite;
    }
    // Ends an object before the test does.
    void Destroy(Object* object)
    {
        std::erase(m_Objects, object);
        Object::Delete(object);
    }

    HostBufferSpyDevice device;

private:
    GraphicsCapabilities m_Caps;
    std::vector<Object*> m_Objects;
};

class RecordingSpriteUser final : public SpriteUser
{
public:
    RecordingSpriteUser(std::vector<std::string>& log, std::string name) : node(this), m_Log(log), m_Name(std::move(name)) {}
    void OnSpriteDestroyed(Sprite& sprite) override
    {
        m_Log.push_back(m_Name + " destroyed " + std::to_string(sprite.GetSpriteID()) + (node.IsInList() ? " linked" : " unlinked"));
    }
    void OnSpriteRenderDataReplaced(Sprite&) override { m_Log.push_back(m_Name + " replaced"); }

    SpriteUserNode node;

private:
    std::vector<std::string>& m_Log;
    std::string m_Name;
};
} // namespace morix::test
