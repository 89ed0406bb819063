/*
 * Helps tests check a property store by name: a name becomes an id, the id and a kind find an
 * entry index, and the value is read from that index. A lookup that finds nothing records a test
 * failure and returns a substitute value, so the test runs on instead of reading at a negative
 * index. The fake texture and the colour space scope set up what the code under test reads.
 */
#pragma once
// What the property store's tests share: property ids by name, a texture whose answers the
// test sets, and the project's colour space for the length of a test.

#include <gtest/gtest.h>

#include <string>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix::test
{
inline int32_t PropertyId(const char* name) { return FastPropertyName(name).GetId(); }

// The getters read the public fields at call time, so a change made by a test shows on the next
// query. Upload and unload do nothing, so the ids are plain numbers with no device texture behind
// them.
class FakeTexture : public RenderTexture
{
public:
    FakeTexture()
        : RenderTexture(kMemTexture)
    {
    }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageBuffer&, BlitMode, bool, int32_t) const override { return false; }
    uint32_t GetTextureID() const override { return textureId; }
    uint32_t GetActiveTextureID() const override { return activeTextureId; }
    bool IsUnbindable() const override { return unbindable; }
    bool IsBoundMultisampled() const override { return multisampled; }
    TextureDimension GetDimension() const override { return dimension; }
    int32_t GetXRUsage() const override { return xrUsage; }
    int32_t GetBindWidth() const override { return bindWidth; }
    int32_t GetBindHeight() const override { return bindHeight; }
    int32_t GetDataWidth() const override { return dataWidth; }
    int32_t GetDataHeight() const override { return dataHeight; }
    float GetTexelSizeX() const override { return texelSizeX; }
    float GetTexelSizeY() const override { return texelSizeY; }
    int32_t GetUsageMode() const override { return usageMode; }
    int32_t GetColorSpaceMode() const override { return colorSpaceMode; }
    uint32_t GetDepthTextureID() const override { return depthTextureId; }
    bool IsDepthTextureMultisampled() const override { return depthMultisampled; }

    // The defaults differ between related getters, such as 21 and 22 here or 256x128 for binding
    // and 200x100 for data, so that code asking the wrong one gives a visibly different result.
    uint32_t textureId = 21;
    uint32_t activeTextureId = 22;
    bool unbindable = false;
    bool multisampled = false;
    TextureDimension dimension = kTexDim2D;
    int32_t xrUsage = 0;
    int32_t bindWidth = 256;
    int32_t bindHeight = 128;
    int32_t dataWidth = 200;
    int32_t dataHeight = 100;
    // Matches the default bind size but isn't derived from it: a test that changes bindWidth or
    // bindHeight must set the texel size too.
    float texelSizeX = 1.0f / 256.0f;
    float texelSizeY = 1.0f / 128.0f;
    int32_t usageMode = 0;
    int32_t colorSpaceMode = 0;
    uint32_t depthTextureId = 0;
    bool depthMultisampled = false;
};

// Player settings in their slot with the given colour space while it lives; -1 installs none.
class ScopedColorSpace
{
public:
    explicit ScopedColorSpace(int32_t colorSpace)
    {
        if (colorSpace >= 0)
            m_Managers.InstallPlayerSettings()->SetColorSpace(colorSpace);
    }

private:
    MadeManagers m_Managers;
};

// The vector of a name, read back through the store (converted when it is a colour).
inline Vector4f VectorOf(const ShaderPropertyStore& store, const char* name)
{
    const int32_t index = store.FindEntry(PropertyId(name), kShaderPropertyVector);
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value. The -99 vector then makes later comparisons with ordinary values fail as well.
    EXPECT_GE(index, 0) << name;
    return index >= 0 ? store.GetVectorAt(index) : Vector4f(-99.0f, -99.0f, -99.0f, -99.0f);
}

inline int CountVectorsNamed(const ShaderPropertyStore& store, const char* name)
{
    const int32_t id = PropertyId(name);
    int count = 0;
    // Walks the whole vector range, end excluded, so a name stored twice gives 2, which a single
    // FindEntry lookup would not reveal. An absent name gives 0 without a failure.
    for (int32_t i = store.GetKindBegin(kShaderPropertyVector); i < store.GetKindEnd(kShaderPropertyVector); ++i)
        count += store.GetNameAt(i) == id ? 1 : 0;
    return count;
}

inline const TexturePropertyValue& TextureValueOf(const ShaderPropertyStore& store, const char* name)
{
    // Static because the function returns a reference, which must outlive the call when nothing is
    // found.
    static const TexturePropertyValue kMissing = {};
    const int32_t index = store.FindEntry(PropertyId(name), kShaderPropertyTexture);
    EXPECT_GE(index, 0) << name;
    return index >= 0 ? store.GetTextureValueAtOffset(store.GetValueOffsetAt(index)) : kMissing;
}
} // namespace morix::test
