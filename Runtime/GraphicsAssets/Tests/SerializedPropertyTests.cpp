/*
 * Checks how a property definition is built in memory. Init sorts attribute words into flag bits
 * or leaves them as text, and the Add functions append a property with the default values of its
 * kind. The helpers turn word lists into the engine's arrays and back, so the expectations can be
 * written as plain literals.
 */
#include "Runtime/GraphicsAssets/Shaders/SerializedProperty.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
dynamic_array<String> Words(std::initializer_list<const char*> words)
{
    dynamic_array<String> list;
    for (const char* word : words)
        list.push_back(String(word));
    return list;
}

std::vector<std::string> Kept(const SerializedProperty& property)
{
    std::vector<std::string> words;
    for (const String& word : property.m_Attributes)
        words.emplace_back(word.c_str());
    return words;
}

TEST(SerializedProperty, AttributeWordsBecomeFlagsOrStayAsText)
{
    struct Case
    {
        // An initializer_list only refers to its array of words. These arrays last as long as
        // cases because it is initialised directly from braces; a Case copied out of it would not
        // keep them alive.
        std::initializer_list<const char*> words;
        uint32_t flags;
        std::vector<std::string> kept;
    };
    // Words match regardless of case, and a match sets a bit: hdr 16 plus Gamma 32 gives 48. SRGB
    // and gamma share bit 32, so having both still gives 32. A trailing space or added brackets
    // prevent the match, and such words stay as text, repeats included.
    const Case cases[] = {
        {{"hdr", "Gamma", "Header(Main)"}, 48, {"Header(Main)"}},
        {{"SRGB"}, 32, {}},
        {{"sRGB", "gamma"}, 32, {}},
        {{"HideInInspector", "perrendererdata", "NOSCALEOFFSET", "normal"}, 1 + 2 + 4 + 8, {}},
        {{"Normal ", "NoScaleOffset()", "Space(10)", "Space(10)"}, 0, {"Normal ", "NoScaleOffset()", "Space(10)", "Space(10)"}},
        {{"HDR", "HDR"}, 16, {}},
        {{}, 0, {}},
    };
    for (const Case& c : cases)
    {
        SerializedProperty property;
        // Stale values go in first, so the checks show that Init overwrites the flags and defaults
        // and doesn't add to them.
        property.m_Flags = 0xFF00;
        property.m_DefValue[2] = 7.0f;
        property.Init("_Color", "Main Color", kSerializedPropertyColor, Words(c.words));
        EXPECT_EQ(property.m_Flags, c.flags);
        EXPECT_EQ(Kept(property), c.kept);
        EXPECT_STREQ(property.m_Name.c_str(), "_Color");
        EXPECT_STREQ(property.m_Description.c_str(), "Main Color");
        EXPECT_EQ(property.m_Type, kSerializedPropertyColor);
        EXPECT_EQ(property.m_DefValue[2], 0.0f);
        EXPECT_EQ(property.m_DefTexture.m_TexDim, kSerializedTextureDimensionAny);
    }
}

TEST(SerializedProperty, BuildersStoreTheDefaultsOfTheirKind)
{
    dynamic_array<SerializedProperty> props;
    const float color[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    AddColorProperty(props, "_Color", "Color", Words({"Gamma"}), color);
    AddVectorProperty(props, "_Wind", "Wind", Words({}), color);
    AddFloatProperty(props, "_Glossiness", "Smoothness", Words({}), 0.75f);
    // A range keeps its default in the first value and its limits in the next two: 0.5, then 0 and
    // 1.
    AddRangeProperty(props, "_Cutoff", "Alpha Cutoff", Words({"Space(4)"}), 0.5f, 0.0f, 1.0f);
    SerializedTextureProperty white;
    white.m_DefaultName = "white";
    white.m_TexDim = kSerializedTextureDimension2D;
    AddTextureProperty(props, "_MainTex", "Albedo", Words({"NoScaleOffset"}), white);
    ASSERT_EQ(props.size(), 5u);

    struct Expected
    {
        int32_t type;
        float values[4];
        uint32_t flags;
    };
    const Expected expected[] = {
        {kSerializedPropertyColor, {0.1f, 0.2f, 0.3f, 0.4f}, 32},
        {kSerializedPropertyVector, {0.1f, 0.2f, 0.3f, 0.4f}, 0},
        {kSerializedPropertyFloat, {0.75f, 0, 0, 0}, 0},
        {kSerializedPropertyRange, {0.5f, 0, 1, 0}, 0},
        {kSerializedPropertyTexture, {0, 0, 0, 0}, 4},
    };
    for (size_t i = 0; i < props.size(); ++i)
    {
        EXPECT_EQ(props[i].m_Type, expected[i].type) << i;
        EXPECT_EQ(props[i].m_Flags, expected[i].flags) << i;
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(props[i].m_DefValue[v], expected[i].values[v]) << i << " " << v;
    }
    EXPECT_EQ(Kept(props[3]), std::vector<std::string>{"Space(4)"});
    EXPECT_STREQ(props[4].m_DefTexture.m_DefaultName.c_str(), "white");
    EXPECT_EQ(props[4].m_DefTexture.m_TexDim, kSerializedTextureDimension2D);
    EXPECT_EQ(props[0].m_DefTexture.m_TexDim, kSerializedTextureDimensionAny);
    EXPECT_EQ(SerializedTextureProperty().m_TexDim, kSerializedTextureDimensionAny);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
