/*
 * Checks which CPU pixel pointer and format GetTextureElementData hands back for one element of a
 * texture: a cube face, an array layer or a volume slice. The tests create textures through a
 * fixture that deletes them afterwards, give most of them storage with InitTexture, and query them
 * through a helper whose outputs start as junk. Expected pointers are the texture's own image data
 * plus the element's byte offset. Where no pixels can be offered the pointer must be null, while
 * the format may still be the stored one.
 */
#include "Runtime/GraphicsAssets/Textures/TextureElementData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/CubemapArray.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture2DArray.h"
#include "Runtime/GraphicsAssets/Textures/Texture3D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class TextureElementDataTest : public test::TextureTest
{
protected:
    // The base setup runs first, so the capability values written here are the ones in force when
    // a test body starts.
    void SetUp() override
    {
        test::TextureTest::SetUp();
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.shaderCaps |= kShaderRequire2DArray | kShaderRequireCubeArray;
        caps.maxTextureSize = 4096;
        caps.maxTextureArraySlices = 256;
        caps.has3DTexture = true;
    }
    void TearDown() override
    {
        // Deleted before the base teardown, while what the base fixture set up is still in place.
        for (Texture* texture : m_Made)
            Object::Delete(texture);
        test::TextureTest::TearDown();
    }
    template<class T>
    T* Make()
    {
        T* texture = static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        // A fatal ASSERT can't be used in a function that returns a value, so a failed creation is
        // only recorded and null is returned. Null stays out of m_Made, which leaves TearDown with
        // real objects only.
        EXPECT_NE(texture, nullptr);
        if (texture != nullptr)
            m_Made.push_back(texture);
        return texture;
    }
    std::vector<Texture*> m_Made;
};

// Both defaults are values no test expects. If the query left an output untouched, the checks for
// null or for a format would fail instead of passing by luck.
struct Element
{
    uint8_t* data = reinterpret_cast<uint8_t*>(1);
    int32_t format = 12345;
};
Element Get(Texture* texture, int32_t element)
{
    Element out;
    GetTextureElementData(texture, element, out.data, out.format);
    return out;
}

TEST_F(TextureElementDataTest, TexturesWithoutCpuPixelsGiveNull)
{
    const Element none = Get(nullptr, 0);
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.format, kNoTextureElementFormat);

    RenderTexture* target = Make<RenderTexture>();
    CubemapArray* cubes = Make<CubemapArray>();
    // The cube array has initialised storage, so its null result below can't be put down to a
    // missing InitTexture.
    ASSERT_TRUE(cubes->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    for (Texture* texture : {static_cast<Texture*>(target), static_cast<Texture*>(cubes)})
    {
        const Element element = Get(texture, 0);
        EXPECT_EQ(element.data, nullptr);
        EXPECT_EQ(element.format, kNoTextureElementFormat);
    }

    // A 2D texture without pixels still names its stored format.
    Texture2D* empty = MakeTexture2D();
    const Element element = Get(empty, 0);
    EXPECT_EQ(element.data, nullptr);
    EXPECT_EQ(element.format, empty->GetTextureFormat());
}

// Face 3 of a cube whose pixels the device still holds: the cube gets its own copy first (the
// held bytes stay), and a second request finds the copy already private.
TEST_F(TextureElementDataTest, ASharedCubeFaceIsMadePrivateOnce)
{
    Cubemap* cube = Make<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(2, 2, kTexFormatRGBA32, kTexture2DCreateNone, 1, -1, 0));
    // Must be set before Apply: the device then keeps a reference to the uploaded record, which
    // makes the count 2 (cube and device).
    device.holdUploadData = true;
    cube->Apply(false, false);
    const TextureImageData* shared = cube->GetImageData();
    ASSERT_EQ(shared->GetReferenceCount(), 2);
    std::vector<uint8_t> before(shared->GetData(), shared->GetData() + shared->GetDataSize());

    const Element face = Get(cube, 3);
    const TextureImageData* own = cube->GetImageData();
    ASSERT_NE(own, shared);
    EXPECT_EQ(own->GetReferenceCount(), 1);
    // A 2 x 2 RGBA32 face with one mip takes 2 * 2 * 4 = 16 bytes, so face 3 starts at byte 48.
    EXPECT_EQ(face.data, own->GetData() + 3 * 16);
    EXPECT_EQ(face.format, kTexFormatRGBA32);
    // Writing through the returned pointer would show up in the held record if the two still
    // shared memory.
    face.data[0] ^= 0xFF;
    EXPECT_EQ(std::memcmp(shared->GetData(), before.data(), before.size()), 0) << "the held pixels keep their bytes";

    EXPECT_EQ(Get(cube, 3).data, face.data);
    EXPECT_EQ(cube->GetImageData(), own);
}

TEST_F(TextureElementDataTest, ArrayLayersStartAtTheirShareOfTheData)
{
    Texture2DArray* array = Make<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(8, 8, 4, kTexFormatAlpha8, false));
    // 8 * 8 * 1 byte = 64 per layer and 256 for four, so layer 2 starts at 128.
    ASSERT_EQ(array->GetImageDataSize(), 256u);
    EXPECT_EQ(Get(array, 2).data, array->GetImageData() + 128);
    EXPECT_EQ(Get(array, 2).format, kTexFormatAlpha8);

    Texture2DArray* large = Make<Texture2DArray>();
    ASSERT_TRUE(large->InitTexture(16, 16, 4, kTexFormatAlpha8, false));
    ASSERT_EQ(large->GetImageDataSize(), 1024u);
    EXPECT_EQ(Get(large, 2).data, large->GetImageData() + 512);

    // Uploaded while not readable, the array keeps no pixels: every layer gives null.
    large->SetIsReadable(false);
    large->Apply(false);
    for (int32_t layer : {0, 1, 3})
    {
        const Element element = Get(large, layer);
        EXPECT_EQ(element.data, nullptr) << layer;
        EXPECT_EQ(element.format, kTexFormatAlpha8) << layer;
    }
}

// A volume's slices are not images of the element's size: only a single slice has CPU pixels
// a copy may use.
TEST_F(TextureElementDataTest, AVolumeGivesPixelsOnlyForASingleSlice)
{
    Texture3D* flat = Make<Texture3D>();
    ASSERT_TRUE(flat->InitTexture(4, 4, 1, kTexFormatRGBA32, false));
    EXPECT_EQ(Get(flat, 0).data, flat->GetImageData());

    Texture3D* deep = Make<Texture3D>();
    ASSERT_TRUE(deep->InitTexture(4, 4, 3, kTexFormatRGBA32, false));
    // Slice 0 is asked as well: even the slice at the very start of the data gives null once the
    // depth is above one.
    for (int32_t slice : {0, 2})
    {
        const Element element = Get(deep, slice);
        EXPECT_EQ(element.data, nullptr) << slice;
        EXPECT_EQ(element.format, kTexFormatRGBA32) << slice;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
