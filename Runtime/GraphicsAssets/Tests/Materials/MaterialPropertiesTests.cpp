/*
 * Exercises a material's property setters, getters, copies and content checksum against the places
 * where a value can live: the saved property sheet and the built store inside the shared record.
 * Setters write to the store at once and to the saved sheet only where an entry exists, while a
 * build refills the store from shader defaults and saved values. Helpers read the store directly,
 * so a getter's conversion cannot hide what was really stored. The checksum tests collect the
 * expected bytes from the saved maps themselves and run zlib's crc32 over them.
 */
#include "Runtime/GraphicsAssets/Materials/Material.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Foundation/Math/ColorSpace.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MaterialTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::MakeMaterial;
using test::MakeMaterialTestShader;
using test::MaterialPointer;
using test::PropertyId;
using test::ShaderPointer;

FastPropertyName Name(const char* name) { return FastPropertyName::FromId(PropertyId(name)); }

// Reads the four raw floats from the built store, past the colour conversion that GetColor does. A
// name with no vector entry gives (-1, -1, -1, -1), which no test here expects, so a missing entry
// fails the comparison instead of reading at index -1.
Vector4f StoredVector(const Material& material, const char* name)
{
    const ShaderPropertyStore& store = material.GetSharedData()->properties;
    const int32_t index = store.FindEntry(PropertyId(name), kShaderPropertyVector);
    return index >= 0 ? Vector4f(static_cast<const float*>(store.GetValuePointerAt(index))) : Vector4f(-1, -1, -1, -1);
}

void ExpectVector(const Vector4f& actual, const Vector4f& expected, const char* what)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << what;
    EXPECT_FLOAT_EQ(actual.w, expected.w) << what;
}

// The material is built from the shader, so the shader must be declared first. Members are
// destroyed in reverse order, so the material goes while its shader is still alive.
class MaterialPropertiesTest : public testing::Test
{
protected:
    ShaderPointer m_Shader = MakeMaterialTestShader();
    MaterialPointer m_Material = MakeMaterial(m_Shader.get());
    MorixPropertySheet& Saved() { return m_Material->GetSavedProperties(); }
};

TEST_F(MaterialPropertiesTest, SettersWriteSavedEntriesOnlyWhereTheyExist)
{
    m_Material->SetFloat(Name("_Glossiness"), 0.25f);
    EXPECT_EQ(Saved().m_Floats.at(PropertyId("_Glossiness")), 0.25f);
    EXPECT_EQ(m_Material->GetFloat(Name("_Glossiness")), 0.25f);

    // The shader does not declare this name and the saved sheet has no entry for it, so the 7.0
    // lands in the store alone.
    m_Material->SetFloat(Name("_Undeclared"), 7.0f);
    EXPECT_EQ(Saved().m_Floats.count(PropertyId("_Undeclared")), 0u) << "no entry is ever added";
    EXPECT_EQ(m_Material->GetFloat(Name("_Undeclared")), 7.0f);
    // Setting the same shader again forces a new build. The store is refilled from shader defaults
    // and saved values, so the 7.0 disappears while the saved 0.25 returns.
    m_Material->SetShader(m_Shader.get());
    EXPECT_FALSE(m_Material->HasProperty(Name("_Undeclared"))) << "a store-only value lasts until the next build";
    EXPECT_EQ(m_Material->GetFloat(Name("_Glossiness")), 0.25f) << "the saved value comes back";

    // Taken before a store-only write to show that the checksum follows saved values. SetVector
    // puts red 0.1 in the store but leaves the saved red at 1.0, so the checksum holds; SetColor
    // then saves 0.5 and must move it.
    const uint32_t crcBefore = m_Material->ComputeContentCrc();
    m_Material->SetVector(Name("_Color"), Vector4f(0.1f, 0.2f, 0.3f, 0.4f));
    ExpectVector(StoredVector(*m_Material, "_Color"), Vector4f(0.1f, 0.2f, 0.3f, 0.4f), "SetVector reaches the store");
    EXPECT_EQ(Saved().m_Colors.at(PropertyId("_Color")).r, 1.0f) << "but not the saved colour";
    EXPECT_EQ(m_Material->ComputeContentCrc(), crcBefore);
    m_Material->SetColor(Name("_Color"), ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(Saved().m_Colors.at(PropertyId("_Color")).r, 0.5f);
    EXPECT_NE(m_Material->ComputeContentCrc(), crcBefore);
    // Component 1 is green. The 0.5 written by SetColor becomes 0.75 in the saved colour as well
    // as in what the getter returns.
    m_Material->SetColorComponent(Name("_Color"), 1, 0.75f);
    EXPECT_EQ(Saved().m_Colors.at(PropertyId("_Color")).g, 0.75f);
    EXPECT_FLOAT_EQ(m_Material->GetColor(Name("_Color")).g, 0.75f);
}

TEST_F(MaterialPropertiesTest, ColoursAreStoredLinearAndReadBackAsAuthored)
{
    // In linear space the stored value differs from the authored one, so the test can tell a
    // converted read from a raw one.
    const test::ScopedColorSpace space(kColorSpaceLinear);
    m_Material->SetColor(Name("_Color"), ColorRGBA(0.5f, 0.25f, 1.0f, 0.5f));
    // Red and green go through the gamma curve. Blue is written as a plain 1.0 because that value
    // is the same in both spaces, and alpha is never converted, so it stays 0.5.
    ExpectVector(StoredVector(*m_Material, "_Color"), Vector4f(GammaToLinearSpace(0.5f), GammaToLinearSpace(0.25f), 1.0f, 0.5f),
                 "stored linear, alpha as given");
    const ColorRGBA read = m_Material->GetColor(Name("_Color"));
    EXPECT_FLOAT_EQ(read.r, 0.5f);
    EXPECT_FLOAT_EQ(read.g, 0.25f);
    // GetVector does not convert back. On a colour property in linear space it therefore differs
    // from GetColor, which returns the authored 0.5 for red.
    ExpectVector(m_Material->GetVector(Name("_Color")), StoredVector(*m_Material, "_Color"), "GetVector reads as stored");
}

TEST_F(MaterialPropertiesTest, TexturesAndTheirScaleAndOffset)
{
    // The saved sheet refers to textures by instance ID, so the fake needs one before it is
    // assigned. The test owns the texture and deletes it at the end.
    test::FakeTexture* texture = static_cast<test::FakeTexture*>(Object::AssignNewInstanceID(MORIX_NEW(test::FakeTexture, kMemTexture)));
    m_Material->SetTexture(Name("_MainTex"), texture);
    EXPECT_EQ(Saved().m_TexEnvs.at(PropertyId("_MainTex")).m_Texture.GetInstanceID(), texture->GetInstanceID());
    EXPECT_EQ(m_Material->GetTexture(Name("_MainTex")), texture);
    EXPECT_EQ(test::TextureValueOf(m_Material->GetSharedData()->properties, "_MainTex").binding.textureId, 21);

    m_Material->SetTextureScaleOffset(Name("_MainTex"), Vector2f(2.0f, 3.0f), Vector2f(4.0f, 5.0f));
    // Scale comes back in x and y, offset in z and w: (2, 3) and (4, 5) read as (2, 3, 4, 5).
    ExpectVector(m_Material->GetTextureScaleOffset(Name("_MainTex")), Vector4f(2, 3, 4, 5), "from the store's companion");
    // Component 3 of that vector is the vertical offset, so the saved 5 becomes 6.
    m_Material->SetTextureScaleOffsetComponent(Name("_MainTex"), 3, 6.0f);
    EXPECT_EQ(Saved().m_TexEnvs.at(PropertyId("_MainTex")).m_Offset.y, 6.0f);

    test::LogCapture log;
    // This texture has no scale and offset entry beside it in the store, so the getter answers
    // with scale 1 and offset 0. That is a normal case and must log nothing, as the check on the
    // messages below confirms.
    ExpectVector(m_Material->GetTextureScaleOffset(Name("_BareTex")), Vector4f(1, 1, 0, 0), "no companion");
    // Null is a valid value: it is saved as instance ID 0, and reading it back gives null without
    // a missing-property message. It also takes the texture off the material before the texture is
    // deleted.
    m_Material->SetTexture(Name("_MainTex"), nullptr);
    EXPECT_EQ(Saved().m_TexEnvs.at(PropertyId("_MainTex")).m_Texture.GetInstanceID(), 0);
    EXPECT_EQ(m_Material->GetTexture(Name("_MainTex")), nullptr);
    EXPECT_TRUE(log.Messages().empty());
    Object::Delete(texture);
}

// One getter call that has to fail. The function carries its own check of the fallback value, and
// the message is the complete text expected in the log.
struct MissingPropertyCase
{
    const char* getter;
    std::function<void(Material&)> get;
    const char* message;
};

TEST_F(MaterialPropertiesTest, GettersLookAtTheirOwnKindAndNameWhatIsMissing)
{
    // A property that exists under another kind counts as missing: "_Color" is no float, and
    // "_Glossiness" is no vector. The fallbacks are zero, identity or null, except that a missing
    // texture's scale reads as 1, so code using the result does not collapse its coordinates.
    const std::vector<MissingPropertyCase> cases = {
        {"GetFloat of a colour", [](Material& m) { EXPECT_EQ(m.GetFloat(Name("_Color")), 0.0f); },
         "Material doesn't have a float or range property '_Color'"},
        {"GetColor", [](Material& m) { EXPECT_EQ(m.GetColor(Name("_Missing")).a, 0.0f); },
         "Material doesn't have a color property '_Missing'"},
        {"GetVector", [](Material& m) { EXPECT_EQ(m.GetVector(Name("_Glossiness")).x, 0.0f); },
         "Material doesn't have a vector property '_Glossiness'"},
        {"GetMatrix", [](Material& m) { EXPECT_EQ(m.GetMatrix(Name("_Missing")), Matrix4x4f::identity); },
         "Material doesn't have a matrix property '_Missing'"},
        {"GetTexture", [](Material& m) { EXPECT_EQ(m.GetTexture(Name("_Missing")), nullptr); },
         "Material doesn't have a texture property '_Missing'"},
        {"GetTextureScaleOffset", [](Material& m) { EXPECT_EQ(m.GetTextureScaleOffset(Name("_Missing")).x, 1.0f); },
         "Material doesn't have a texture property '_Missing'"},
    };
    // No shader is set on this material. The same calls must return the same fallbacks but stay
    // quiet, since without a shader there is nothing to say which properties ought to exist.
    MaterialPointer noShader = MaterialPointer(Material::NewMaterialObject(kAwakeModeClone, kMemBaseObject));
    for (const MissingPropertyCase& c : cases)
    {
        test::LogCapture log;
        c.get(*m_Material);
        // Comparing the whole list proves that the call logged exactly one message. The capture is
        // cleared afterwards so that the second call is judged on its own output.
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{c.message})) << c.getter;
        log.Clear();
        c.get(*noShader);
        EXPECT_FALSE(log.Contains("Material doesn't have")) << c.getter << ": silent without a usable shader";
    }
}

TEST_F(MaterialPropertiesTest, MatrixComesBackByValue)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    // Element 12 is 0 in the identity matrix, so reading 5 later can only come from this write.
    matrix[12] = 5.0f;
    m_Material->SetMatrix(Name("_Transform"), matrix);
    const Matrix4x4f read = m_Material->GetMatrix(Name("_Transform"));
    // Adds that grow the store move its values; the copy keeps its own.
    for (int i = 0; i < 64; ++i)
        m_Material->SetMatrix(Name(("_Grow" + std::to_string(i)).c_str()), Matrix4x4f::identity);
    // The first check covers the copy taken before the store grew, the second a fresh lookup,
    // which must find the value at its new place.
    EXPECT_EQ(read[12], 5.0f);
    EXPECT_EQ(m_Material->GetMatrix(Name("_Transform"))[12], 5.0f);
}

TEST_F(MaterialPropertiesTest, CopyingPropertiesKeepsTheMaterialsOwnShader)
{
    ShaderPointer other = MakeMaterialTestShader({.name = "Test/Other"});
    MaterialPointer source = MakeMaterial(other.get());
    // Written straight into the map because a setter adds no saved entry for a name that has none.
    // It shows that the copy takes the whole saved sheet, including names the shader does not
    // declare.
    source->GetSavedProperties().m_Floats[PropertyId("_SourceOnly")] = 2.0f;
    source->SetFloat(Name("_Glossiness"), 0.8f);
    source->SetCustomRenderQueue(2450);

    m_Material->CopyPropertiesFromMaterial(*source);

    EXPECT_EQ(m_Material->GetShader(), m_Shader.get());
    EXPECT_EQ(Saved().m_Floats.at(PropertyId("_SourceOnly")), 2.0f);
    EXPECT_EQ(m_Material->GetFloat(Name("_Glossiness")), 0.8f);
    EXPECT_EQ(m_Material->GetCustomRenderQueue(), 2450);
    // The state keys may no longer match the copied settings, so the record is marked for
    // recomputing.
    EXPECT_TRUE(m_Material->GetSharedData()->HasFlag(kStateKeysDirty));
}

TEST_F(MaterialPropertiesTest, ANewCopyTakesTheSourcesBuiltValuesAndSavesOnlyWhatTheSourceSaved)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix[12] = 5.0f;
    // "_Undeclared" and the vector reach only the store, while "_Glossiness" is saved as well. A
    // copy rebuilt from the saved maps alone would lose the 7.0 and show red 1.0 instead of 0.1,
    // so the built values must be carried over too.
    m_Material->SetFloat(Name("_Undeclared"), 7.0f);
    m_Material->SetMatrix(Name("_Transform"), matrix);
    m_Material->SetVector(Name("_Color"), Vector4f(0.1f, 0.2f, 0.3f, 0.4f));
    m_Material->SetFloat(Name("_Glossiness"), 0.25f);

    MaterialPointer copy(Material::CreateWithMaterial(m_Material.get(), kHideFlagNone));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetFloat(Name("_Undeclared")), 7.0f);
    EXPECT_EQ(copy->GetMatrix(Name("_Transform"))[12], 5.0f);
    ExpectVector(StoredVector(*copy, "_Color"), Vector4f(0.1f, 0.2f, 0.3f, 0.4f), "a store-only vector reaches the copy");
    EXPECT_EQ(copy->GetFloat(Name("_Glossiness")), 0.25f);
    // What the copy writes out is what the source saved.
    EXPECT_EQ(copy->GetSavedProperties().m_Floats.count(PropertyId("_Undeclared")), 0u);
    // The saved red is still 1.0 on both sides: copying a store-only vector does not turn it into
    // a saved value. With the same shader, keywords and saved maps, the checksums must agree as
    // well.
    EXPECT_EQ(copy->GetSavedProperties().m_Colors.at(PropertyId("_Color")).r, 1.0f);
    EXPECT_EQ(copy->ComputeContentCrc(), m_Material->ComputeContentCrc());

    // The two are independent from here on.
    copy->SetFloat(Name("_Undeclared"), 9.0f);
    // If the two shared one store, the source would now read 9.
    EXPECT_EQ(m_Material->GetFloat(Name("_Undeclared")), 7.0f);
}

TEST_F(MaterialPropertiesTest, ANewCopyOfAnUnbuiltSourceBuildsFromTheSavedValues)
{
    m_Material->SetFloat(Name("_Undeclared"), 7.0f);
    m_Material->GetSavedProperties().m_Floats[PropertyId("_Glossiness")] = 0.5f;
    // Drops the built store and its valid flag. The 7.0 lived only there, so nothing is left for
    // the copy to take; the copy can use only the saved sheet.
    m_Material->ClearProperties();

    MaterialPointer copy(Material::CreateWithMaterial(m_Material.get(), kHideFlagNone));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetFloat(Name("_Glossiness")), 0.5f);
    EXPECT_FALSE(copy->HasProperty(Name("_Undeclared"))) << "a cleared source has no built values to give";
    EXPECT_FALSE(m_Material->GetSharedData()->HasFlag(kPropertiesValid)) << "copying does not build the source";
}

// The checksum's bytes, gathered here from the saved maps in their documented order.
std::vector<uint8_t> ChecksumBytes(const Material& material)
{
    std::vector<uint8_t> bytes;
    // Appends the raw bytes of a value in memory order, so floats count by bit pattern rather than
    // by numeric equality.
    const auto append = [&bytes](const void* data, size_t size) {
        const uint8_t* begin = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), begin, begin + size);
    };
    const int32_t shader = material.GetShaderID();
    append(&shader, 4);
    const ShaderKeywordSet keywords = material.GetShaderKeywordSet();
    for (int word = 0; word < ShaderKeywordSet::kWordCount; ++word)
    {
        const uint64_t value = keywords.GetWord(word);
        append(&value, 8);
    }
    const MorixPropertySheet& saved = material.GetSavedProperties();
    // Each texture adds 24 bytes: name ID, scale, offset, then the texture's instance ID. The
    // reference counts by ID, so remapping it changes the checksum even when the rest stays equal.
    for (const auto& [id, env] : saved.m_TexEnvs)
    {
        const float values[4] = {env.m_Scale.x, env.m_Scale.y, env.m_Offset.x, env.m_Offset.y};
        const int32_t texture = env.m_Texture.GetInstanceID();
        append(&id, 4);
        append(values, 16);
        append(&texture, 4);
    }
    // A float entry adds 8 bytes and a colour entry 20. The entries follow the order of the maps,
    // and changing the order of the three loops would change the result.
    for (const auto& [id, value] : saved.m_Floats)
    {
        append(&id, 4);
        append(&value, 4);
    }
    for (const auto& [id, color] : saved.m_Colors)
    {
        const float values[4] = {color.r, color.g, color.b, color.a};
        append(&id, 4);
        append(values, 16);
    }
    return bytes;
}

TEST_F(MaterialPropertiesTest, ContentChecksumIsTheCrc32OfShaderKeywordsAndSavedValues)
{
    m_Material->EnableKeyword(String("CRC_KEYWORD_ON"));
    m_Material->SetTextureScaleOffset(Name("_MainTex"), Vector2f(2.0f, 1.0f), Vector2f(0.5f, 0.0f));
    // The shader does not declare this float. It still counts, because the saved maps are walked
    // whole and not filtered by the shader.
    m_Material->GetSavedProperties().m_Floats[PropertyId("_Extra")] = -3.5f;
    const std::vector<uint8_t> bytes = ChecksumBytes(*m_Material);
    // Pins the layout before the checksum is compared: 4 for the shader, 32 for the keyword words,
    // two textures at 24, two floats at 8 and one colour at 20, 120 bytes in all. A property added
    // to the test shader shows up here first.
    ASSERT_EQ(bytes.size(), 4u + 32u + 24u * 2 + 8u * 2 + 20u * 1);
    EXPECT_EQ(m_Material->ComputeContentCrc(), static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size()))));

    // Neither the render queue nor override tags take part.
    const uint32_t crc = m_Material->ComputeContentCrc();
    m_Material->SetCustomRenderQueue(3000);
    m_Material->SetOverrideTag(String("RenderType"), String("Opaque"));
    EXPECT_EQ(m_Material->ComputeContentCrc(), crc);
}

// The checksum is kept between edits: after every kind of edit, taken right after an earlier
// value, it must equal the CRC-32 of the bytes as they stand, and move when they moved.
TEST_F(MaterialPropertiesTest, ContentChecksumFollowsEveryKindOfEditAfterAnEarlierValue)
{
    ShaderPointer otherShader = MakeMaterialTestShader({.name = "Test/OtherMaterial"});
    // Of the shader the material has by then, so that a read changes only the saved values.
    MaterialPointer source = MakeMaterial(otherShader.get());
    source->SetFloat(Name("_Glossiness"), 0.875f);
    source->SetTextureScaleOffset(Name("_MainTex"), Vector2f(4.0f, 4.0f), Vector2f(0.0f, 0.25f));
    // Written out in advance so that the binary read edit below can load these bytes into the
    // material under test.
    const dynamic_array<uint8_t> sourceBytes = test::WriteObjectBytes(*source);
    test::FakeTexture* texture = static_cast<test::FakeTexture*>(Object::AssignNewInstanceID(MORIX_NEW(test::FakeTexture, kMemTexture)));
    test::RecordingRemap remap;
    // The remap edit works only if the material refers to this texture by then, which the
    // SetTexture edit before it arranges.
    remap.mapping.emplace_back(texture->GetInstanceID(), 424242);

    struct Edit
    {
        const char* name;
        std::function<void(Material&)> apply;
        bool changesContent;
    };
    // The edits run in this order on one material, and some need an earlier one: DisableKeyword
    // removes the keyword that SetKeywordsFromText put there, and the copy comes after the shader
    // change so that both materials use the same shader. Moving a row can turn a changing edit
    // into one that changes nothing and fail its last check.
    const Edit edits[] = {
        {"SetFloat", [](Material& m) { m.SetFloat(Name("_Glossiness"), 0.125f); }, true},
        {"SetColor", [](Material& m) { m.SetColor(Name("_Color"), ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f)); }, true},
        {"SetColorComponent", [](Material& m) { m.SetColorComponent(Name("_Color"), 2, 0.5f); }, true},
        {"SetTexture", [&](Material& m) { m.SetTexture(Name("_MainTex"), texture); }, true},
        {"SetTextureScaleOffset", [](Material& m) { m.SetTextureScaleOffset(Name("_MainTex"), Vector2f(2, 2), Vector2f(1, 0)); }, true},
        {"SetTextureScaleOffsetComponent", [](Material& m) { m.SetTextureScaleOffsetComponent(Name("_MainTex"), 3, 0.75f); }, true},
        {"EnableKeyword", [](Material& m) { m.EnableKeyword(String("CRC_EDIT_ON")); }, true},
        {"SetKeywordsFromText", [](Material& m) { m.SetKeywordsFromText(String("CRC_EDIT_OTHER")); }, true},
        {"DisableKeyword", [](Material& m) { m.DisableKeyword(String("CRC_EDIT_OTHER")); }, true},
        {"saved map edited directly", [](Material& m) { m.GetSavedProperties().m_Floats[PropertyId("_Glossiness")] = 3.0f; }, true},
        {"remapped texture reference",
         [&](Material& m) {
             // The reference is rewritten through the material's transfer function, not through a
             // setter, so the kept checksum has to notice a change that no setter reported.
             PPtrRemapTransfer transfer(kTransferOptionNone, remap, true);
             m.VirtualTransfer(transfer);
         },
         true},
        {"SetShader", [&](Material& m) { m.SetShader(otherShader.get()); }, true},
        {"CopyPropertiesFromMaterial", [&](Material& m) { m.CopyPropertiesFromMaterial(*source); }, true},
        {"Reset", [](Material& m) { m.Reset(); }, true},
        {"binary read", [&](Material& m) { test::ReadObjectBytes(sourceBytes, m); }, true},
        {"SetVector (the store only)", [](Material& m) { m.SetVector(Name("_Color"), Vector4f(9, 9, 9, 9)); }, false},
        {"SetCustomRenderQueue", [](Material& m) { m.SetCustomRenderQueue(2999); }, false},
    };
    for (const Edit& edit : edits)
    {
        SCOPED_TRACE(edit.name);
        // Asking first makes the material hold a computed value. Without this call, an edit that
        // failed to refresh the checksum would go unnoticed.
        const uint32_t before = m_Material->ComputeContentCrc();
        edit.apply(*m_Material);
        const std::vector<uint8_t> bytes = ChecksumBytes(*m_Material);
        const uint32_t expected = static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
        EXPECT_EQ(m_Material->ComputeContentCrc(), expected);
        // The check above catches a stale value. This one confirms that the edit really moved the
        // content, or, for the store vector and the render queue, that it did not.
        EXPECT_EQ(m_Material->ComputeContentCrc() != before, edit.changesContent);
    }
    Object::Delete(texture);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
