// The render settings' stored form: the type tree against its field table, the binary form
// against bytes written out by hand, the tolerant read of the current form, the reference
// remapping order, and the upgrades of older layouts, each written by a small struct the way
// the engine of its time stored it.
#include "Runtime/Rendering/Settings/RenderSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Math/ColorSpace.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::NodeRow;

// Alignment flag, expected on m_Fog and m_AmbientMode, the same two fields that SampleBytes
// follows with Align(). The padding has no row of its own in the tree; this flag on the field
// before it is the sign of it.
constexpr uint32_t kAlign = 0x4000;
// Carried by a colour's own row and by its four channel rows alike, unlike a reference, whose
// flags differ between parent and children.
constexpr uint32_t kColorNode = 0x200000;

class RenderSettingsTransfer : public ::testing::Test
{
protected:
    RenderSettings* Make()
    {
        // Reset gives the object known defaults before a read. The upgrade test depends on this: a
        // stored layout without m_SubtractiveShadowColor must leave (0.42, 0.478, 0.627, 1) in
        // place.
        RenderSettings* settings = m_Managers.Make<RenderSettings>();
        settings->Reset();
        return settings;
    }

    // Objects made here are not deleted by the tests, so their lifetime is tied to the fixture.
    test::MadeManagers m_Managers;
};

// Appends five rows: the colour at depth 1, then its channels at depth 2. The parent's size is the
// sum of the children, 4 x 4 = 16 bytes.
void AddColor(std::vector<NodeRow>& rows, const char* name)
{
    rows.push_back({1, name, "ColorRGBA", 16, kColorNode});
    for (const char* channel : {"r", "g", "b", "a"})
        rows.push_back({2, channel, "float", 4, kColorNode});
}

// Appends three rows. The 12 bytes of the reference are a 4-byte file ID followed by an 8-byte
// path ID, and the type name changes with the class pointed to while the children stay the same.
void AddReference(std::vector<NodeRow>& rows, const char* name, const char* type)
{
    rows.push_back({1, name, type, 12, 0});
    rows.push_back({2, "m_FileID", "int", 4, 1});
    rows.push_back({2, "m_PathID", "SInt64", 8, 1});
}

TEST_F(RenderSettingsTransfer, TheTypeTreeFollowsTheFieldTable)
{
    TypeTree tree;
    test::BuildObjectTypeTree(*Make(), tree);
    EXPECT_STREQ(tree.Root().TypeName(), "RenderSettings");
    // The current version. A change to the stored fields that raises it also needs the version 8
    // case of the upgrade test looked at, since that case stands for "no upgrade runs".
    EXPECT_EQ(tree.Root().Node().version, 8);
    std::vector<NodeRow> rows;
    // The walk starts at depth 0, so rows[0] is the root and the fields are at depth 1, matching
    // the first number in the expected rows.
    test::Flatten(tree.Root(), 0, rows);

    std::vector<NodeRow> layout;
    layout.push_back({1, "m_Fog", "bool", 1, kAlign});
    AddColor(layout, "m_FogColor");
    layout.push_back({1, "m_FogMode", "int", 4, 0});
    for (const char* name : {"m_FogDensity", "m_LinearFogStart", "m_LinearFogEnd"})
        layout.push_back({1, name, "float", 4, 0});
    for (const char* name : {"m_AmbientSkyColor", "m_AmbientEquatorColor", "m_AmbientGroundColor"})
        AddColor(layout, name);
    layout.push_back({1, "m_AmbientIntensity", "float", 4, 0});
    layout.push_back({1, "m_AmbientMode", "int", 4, kAlign});
    AddColor(layout, "m_SubtractiveShadowColor");
    AddReference(layout, "m_SkyboxMaterial", "PPtr<Material>");
    for (const char* name : {"m_HaloStrength", "m_FlareStrength", "m_FlareFadeSpeed"})
        layout.push_back({1, name, "float", 4, 0});
    AddReference(layout, "m_HaloTexture", "PPtr<Texture2D>");
    AddReference(layout, "m_SpotCookie", "PPtr<Texture2D>");
    for (const char* name : {"m_DefaultReflectionMode", "m_DefaultReflectionResolution", "m_ReflectionBounces"})
        layout.push_back({1, name, "int", 4, 0});
    layout.push_back({1, "m_ReflectionIntensity", "float", 4, 0});
    AddReference(layout, "m_CustomReflection", "PPtr<Cubemap>");
    // 27 coefficients of 4 bytes each make the 108.
    layout.push_back({1, "m_AmbientProbe", "SphericalHarmonicsL2", 108, 0});
    for (int i = 0; i < 27; ++i)
    {
        char name[8];
        // The index is padded to two places, so the first name is "sh[ 0]" with a space inside and
        // the last is "sh[26]". Each is six characters and a terminator, which fits the eight-byte
        // buffer.
        std::snprintf(name, sizeof name, "sh[%2d]", i);
        layout.push_back({2, name, "float", 4, 0});
    }
    AddReference(layout, "m_GeneratedSkyboxReflection", "PPtr<Cubemap>");
    AddReference(layout, "m_Sun", "PPtr<Light>");
    AddColor(layout, "m_IndirectSpecularColor");

    // One more row than the layout, for the root. The check is fatal because the next line steps
    // past rows.begin(), which needs at least one row, and because a count mismatch would make the
    // row comparison hard to read.
    ASSERT_EQ(rows.size(), layout.size() + 1) << "the level manager part is empty";
    EXPECT_EQ(std::vector<NodeRow>(rows.begin() + 1, rows.end()), layout);
}

// The binary form of a settings object with every field distinct.
test::HandWrittenBytes SampleBytes()
{
    // The calls below must keep the order of the expected type tree rows. A field added to the
    // settings needs its value here at the same place, or everything after it is read from the
    // wrong offset.
    test::HandWrittenBytes bytes;
    // The fog flag takes a single byte, so the padding after it brings the fog colour back to an
    // aligned offset.
    bytes.UInt8(1).Align();
    bytes.Float(0.1f).Float(0.2f).Float(0.3f).Float(0.4f);
    // Fog mode 1 reads back as linear; density, start and end follow it.
    bytes.Int32(1).Float(0.05f).Float(5.0f).Float(80.0f);
    bytes.Float(0.9f).Float(0.8f).Float(0.7f).Float(1.0f);
    bytes.Float(0.6f).Float(0.5f).Float(0.4f).Float(1.0f);
    bytes.Float(0.3f).Float(0.2f).Float(0.1f).Float(1.0f);
    // Ambient mode 3 reads back as flat. This is the second aligned field.
    bytes.Float(1.5f).Int32(3).Align();
    bytes.Float(0.25f).Float(0.5f).Float(0.75f).Float(1.0f);
    // The first argument is the number that comes back as the instance ID. The references run from
    // 11 to 16 in stored order, which lets the remap test recognise each one by its number.
    bytes.Reference(11, 0);
    bytes.Float(0.7f).Float(0.6f).Float(2.0f);
    bytes.Reference(12, 0).Reference(13, 0);
    // Reflection mode 1 (custom), resolution, bounces, then intensity.
    bytes.Int32(1).Int32(256).Int32(3).Float(0.8f);
    bytes.Reference(14, 0);
    // The coefficients climb in steps of 0.001, so a shifted or swapped one shows.
    for (int i = 0; i < 27; ++i)
        bytes.Float(0.001f * float(i));
    bytes.Reference(15, 0).Reference(16, 0);
    bytes.Float(0.0f).Float(0.125f).Float(0.25f).Float(1.0f);
    return bytes;
}

TEST_F(RenderSettingsTransfer, TheBinaryFormIsTheFieldTableInOrder)
{
    const test::HandWrittenBytes expected = SampleBytes();
    RenderSettings* read = Make();
    // The byte count must match as well as the values: a read that stops short or runs on would
    // pass some of the getters below and still be wrong.
    EXPECT_EQ(test::ReadObjectBytes(expected.ToArray(), *read), expected.Size());
    EXPECT_TRUE(read->GetUseFog());
    EXPECT_EQ(read->GetFogColor().a, 0.4f);
    EXPECT_EQ(read->GetFogMode(), kFogModeLinear);
    EXPECT_EQ(read->GetFogDensity(), 0.05f);
    EXPECT_EQ(read->GetLinearFogEnd(), 80.0f);
    EXPECT_EQ(read->GetAmbientSkyColor().r, 0.9f);
    EXPECT_EQ(read->GetAmbientGroundColor().b, 0.1f);
    EXPECT_EQ(read->GetAmbientIntensity(), 1.5f);
    EXPECT_EQ(read->GetAmbientMode(), kAmbientModeFlat);
    EXPECT_EQ(read->GetSubtractiveShadowColor().b, 0.75f);
    EXPECT_EQ(read->GetSkyboxMaterialID(), 11);
    EXPECT_EQ(read->GetFlareFadeSpeed(), 2.0f);
    EXPECT_EQ(read->GetDefaultReflectionMode(), kDefaultReflectionModeCustom);
    EXPECT_EQ(read->GetDefaultReflectionResolution(), 256);
    EXPECT_EQ(read->GetReflectionBounces(), 3);
    EXPECT_EQ(read->GetReflectionIntensity(), 0.8f);
    EXPECT_EQ(read->GetAmbientProbe().sh[26], 0.026f);
    EXPECT_EQ(read->GetSunID(), 16);
    EXPECT_EQ(read->GetIndirectSpecularColor().b, 0.25f);

    // The getters above sample only some fields. Writing the object back and comparing all the
    // bytes covers the rest, such as m_LinearFogStart and the halo texture.
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*read);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());

    // The tolerant read of the current form gives the same object.
    TypeTree tree;
    test::BuildObjectTypeTree(*read, tree);
    // A fresh object, so a field the tolerant read fails to match stays at its default and shows
    // up in the byte comparison.
    RenderSettings* tolerant = Make();
    // All bits set is the read's failure value; other results are accepted.
    EXPECT_NE(test::ReadObjectWithStoredTree(tree, written, *tolerant), ~uint64_t(0));
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(*tolerant);
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), expected.Get());
}

TEST_F(RenderSettingsTransfer, TheRemapVisitsTheReferencesInOrder)
{
    const test::HandWrittenBytes bytes = SampleBytes();
    RenderSettings* settings = Make();
    ASSERT_EQ(test::ReadObjectBytes(bytes.ToArray(), *settings), bytes.Size());
    // Only the sky gets a real object, since it is the one resolved at the end. IDs 12 to 16 are
    // there to be visited.
    Material* sky = m_Managers.Make<Material>();
    test::RecordingRemap remapper;
    remapper.mapping = {{11, sky->GetInstanceID()}};
    PPtrRemapTransfer remap(kTransferOptionNone, remapper, true);
    settings->VirtualTransfer(remap);
    std::vector<InstanceID> visited;
    // The first member of a visit is the ID before mapping, so 11 is expected in the list although
    // it maps to the material's ID.
    for (const auto& visit : remapper.visits)
        visited.push_back(visit.first);
    // Sky, halo texture, cookie, custom reflection, generated reflection, sun.
    EXPECT_EQ(visited, (std::vector<InstanceID>{11, 12, 13, 14, 15, 16}));
    // Shows that the mapped ID was written back into the settings: 11 named no object made here,
    // while the new ID resolves to the material.
    EXPECT_EQ(settings->GetSkyboxMaterial(), sky);
}

// An older layout: the fields each version had that the upgrades read.
struct StoredRenderSettings
{
    int version = 8;
    // Doubles as a switch: a name makes Transfer write one colour under it in place of the three.
    const char* ambientLightName = nullptr; // versions 1 and older store one colour
    ColorRGBA ambientLight;
    ColorRGBA sky{0.4f, 0.3f, 0.2f, 1.0f};
    ColorRGBA equator{0.2f, 0.2f, 0.2f, 1.0f};
    ColorRGBA ground{0.1f, 0.1f, 0.1f, 1.0f};
    float intensity = 1.0f;
    int32_t mode = 1;
    float reflectionIntensity = 1.0f;
    // When false the field is absent from the stored layout altogether, rather than present with a
    // default.
    bool withMixedShadowColor = false;
    ColorRGBA mixedShadowColor{0.9f, 0.1f, 0.2f, 1.0f};

    // One template serves for the type tree and the bytes, so the two in a StoredLayoutImage
    // describe the same fields. Most current fields are left out, and the read has to cope with
    // their absence.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if (ambientLightName != nullptr)
            transfer.Transfer(ambientLight, ambientLightName);
        else
        {
            transfer.Transfer(sky, "m_AmbientSkyColor");
            transfer.Transfer(equator, "m_AmbientEquatorColor");
            transfer.Transfer(ground, "m_AmbientGroundColor");
        }
        transfer.Transfer(intensity, "m_AmbientIntensity");
        transfer.Transfer(mode, "m_AmbientMode");
        transfer.Transfer(reflectionIntensity, "m_ReflectionIntensity");
        if (withMixedShadowColor)
            transfer.Transfer(mixedShadowColor, "m_MixedShadowColor");
    }
};

// Compares with a small tolerance because some expected colours are products or gamma conversions;
// the label tells which case of a loop failed.
void ExpectColor(const ColorRGBA& actual, const ColorRGBA& expected, const char* what)
{
    EXPECT_FLOAT_EQ(actual.r, expected.r) << what;
    EXPECT_FLOAT_EQ(actual.g, expected.g) << what;
    EXPECT_FLOAT_EQ(actual.b, expected.b) << what;
    EXPECT_FLOAT_EQ(actual.a, expected.a) << what;
}

TEST_F(RenderSettingsTransfer, VersionOneAmbientLightBecomesFlatWithThreeColours)
{
    const ColorRGBA color(0.3f, 0.6f, 0.9f, 1.0f);
    for (const char* name : {"m_AmbientLight", "m_Ambient"})
    {
        // The mode is left at the struct's 1, which is trilight, so a flat result can only come
        // from the upgrade and not from the stored value.
        StoredRenderSettings stored;
        stored.version = 1;
        stored.ambientLightName = name;
        stored.ambientLight = color;
        test::StoredLayoutImage image(stored, "RenderSettings");
        RenderSettings* read = Make();
        ASSERT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *read), ~uint64_t(0)) << name;
        EXPECT_EQ(read->GetAmbientMode(), kAmbientModeFlat) << name;
        ExpectColor(read->GetAmbientSkyColor(), color, name);
        ExpectColor(read->GetAmbientEquatorColor(), color, name);
        ExpectColor(read->GetAmbientGroundColor(), color, name);
    }
}

TEST_F(RenderSettingsTransfer, OlderVersionsUpgradeInOrder)
{
    struct Case
    {
        const char* what;
        int version;
        int32_t mode;
        // The project's colour space during the read; it decides whether a version 5 intensity is
        // converted.
        int32_t colorSpace;
        bool withMixed;
        float expectedIntensity;
        float expectedReflection;
        // Factor on the stored sky and ground colours. It is 1 from version 7 on, where the
        // colours are taken as stored.
        float colourScale;
        bool skyFromEquator;
        bool shadowFromMixed;
    };
    const float half = 0.5f;
    // The v5 linear row pins the order of steps: the intensity 0.5 is converted to gamma first,
    // and the colours are then multiplied by the converted value, not by 0.5. Reflection intensity
    // is converted in the version 4 and 5 rows whatever the colour space, and stays 0.25 from
    // version 6 on.
    const Case cases[] = {
        {"v4 flat takes the equator colour", 4, 3, kColorSpaceGamma, false, half, LinearToGammaSpace(0.25f), half, true, false},
        {"v5 linear converts the intensity", 5, 0, kColorSpaceLinear, false, LinearToGammaSpace(half), LinearToGammaSpace(0.25f),
         LinearToGammaSpace(half), false, false},
        {"v5 trilight keeps the intensity", 5, 1, kColorSpaceLinear, false, half, LinearToGammaSpace(0.25f), half, false, false},
        {"v5 gamma keeps the intensity", 5, 0, kColorSpaceGamma, false, half, LinearToGammaSpace(0.25f), half, false, false},
        {"v6 multiplies the colours", 6, 1, kColorSpaceLinear, false, half, 0.25f, half, false, false},
        {"v7 reads the mixed shadow colour", 7, 1, kColorSpaceLinear, true, half, 0.25f, 1.0f, false, true},
        {"v8 is read as stored", 8, 3, kColorSpaceLinear, true, half, 0.25f, 1.0f, false, false},
    };
    for (const Case& c : cases)
    {
        test::MadeManagers players;
        // Must come before the read, because the upgrade looks the colour space up while it runs.
        // The managers are local to the round, so each case installs its own.
        players.InstallPlayerSettings()->SetColorSpace(c.colorSpace);
        StoredRenderSettings stored;
        stored.version = c.version;
        stored.mode = c.mode;
        stored.intensity = half;
        stored.reflectionIntensity = 0.25f;
        stored.withMixedShadowColor = c.withMixed;
        test::StoredLayoutImage image(stored, "RenderSettings");
        RenderSettings* read = Make();
        ASSERT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *read), ~uint64_t(0)) << c.what;
        EXPECT_FLOAT_EQ(read->GetAmbientIntensity(), c.expectedIntensity) << c.what;
        EXPECT_FLOAT_EQ(read->GetReflectionIntensity(), c.expectedReflection) << c.what;
        // For version 4 the equator's 0.2 times 0.5 gives a red of 0.1; the stored sky's 0.4 would
        // give 0.2, so the two sources cannot be confused.
        const ColorRGBA sky = c.skyFromEquator ? stored.equator : stored.sky;
        ExpectColor(read->GetAmbientSkyColor(), sky * c.colourScale, c.what);
        ExpectColor(read->GetAmbientGroundColor(), stored.ground * c.colourScale, c.what);
        // Version 8 stores the mixed colour too but expects the default, so the old name must be
        // honoured only for older versions.
        ExpectColor(read->GetSubtractiveShadowColor(), c.shadowFromMixed ? stored.mixedShadowColor : ColorRGBA(0.42f, 0.478f, 0.627f, 1.0f),
                    c.what);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
