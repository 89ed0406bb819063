#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Device/NullGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A new record: unchanged; every vector zero but the light positions 8 to 15, which are
// (1, 0, 0, 0); every matrix zero; every texture slot (0, 0, 1, 0, 0, -1).
void ExpectFreshValues(const BuiltinShaderParamValues& values)
{
    EXPECT_FALSE(values.changed);
    for (int i = 0; i < kShaderVectorCount; ++i)
    {
        const Vector4f& vector = values.vectors[i];
        EXPECT_EQ(vector.x, i >= 8 && i <= 15 ? 1.0f : 0.0f) << i;
        EXPECT_EQ(vector.y, 0.0f) << i;
        EXPECT_EQ(vector.z, 0.0f) << i;
        EXPECT_EQ(vector.w, 0.0f) << i;
    }
    for (int i = 0; i < kShaderMatrixCount; ++i)
        for (int element = 0; element < 16; ++element)
            EXPECT_EQ(values.matrices[i][element], 0.0f) << i << " " << element;
    for (int i = 0; i < kBuiltinShaderTextureCount; ++i)
    {
        const int32_t* words = &values.textures[i].textureId;
        const int32_t expected[6] = {0, 0, 1, 0, 0, -1};
        for (int word = 0; word < 6; ++word)
            EXPECT_EQ(words[word], expected[word]) << i << " " << word;
    }
}

TEST(BuiltinShaderParamValues, StartUnchangedWithLightsOnPlusXAndEmptyTextureSlots)
{
    BuiltinShaderParamValues values;
    ExpectFreshValues(values);
    values.GetWritableVector(kShaderVecProjectionParams).x = 2.0f;
    EXPECT_TRUE(values.changed);
}

TEST(BuiltinShaderParamValues, ADeviceStartsWithAFreshRecord)
{
    NullGfxDevice device(GfxDeviceRenderer::Null);
    ExpectFreshValues(device.GetBuiltinParamValues());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
