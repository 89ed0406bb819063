// The light's saved form: the type tree against the field table, the binary form against
// bytes written out by hand, the upgrades of older versions and of the old baking output, the
// renamed fields, NaN-safe validation of loaded values, and a light written to an asset file
// with its game object and loaded back through the object store.
#include "Runtime/Rendering/Lighting/Light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Foundation/Math/ColorSpace.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/SceneContent/Tests/Fixtures/LoadedGameObjectFile.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::NodeRow;

// Carried by the bool rows: padding follows the single byte, so that the next field starts
// aligned.
constexpr uint32_t kAlign = 0x4000;
// Carried by a parent that has an aligned field inside, here the baking output because of its
// isBaked.
constexpr uint32_t kAnyChildAligns = 0x8000;

// Makes a light without a game object. The caller owns it and must either delete it or attach it
// to a game object.
Light* ProduceLight()
{
    return static_cast<Light*>(ProduceObject(&Light::s_TypeRecord, &Light::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

// Owns one light for the length of a scope. It must not be copied, since both copies would delete
// the same light.
struct LightHolder
{
    Light* light = ProduceLight();
    ~LightHolder() { Object::Delete(light); }
    Light& operator*() { return *light; }
    Light* operator->() { return light; }
};

// Fills the saved fields with known values. The floats are exact in binary, so they can be
// compared with == after a write and a read. The values go straight into the record, past the
// setters, so the derived values are not refreshed.
void SetSample(Light& light)
{
    LightRenderData& data = light.GetWritableLightData();
    data.type = LightType::Spot;
    data.color = ColorRGBA(0.5f, 0.25f, 0.125f, 1.0f);
    data.intensity = 2.0f;
    data.range = 7.0f;
    data.spotAngle = 45.0f;
    data.cookieSize = 3.0f;
    data.shadows.m_Type = 2;
    data.shadows.m_Resolution = 1;
    data.shadows.m_CustomResolution = 512;
    data.shadows.m_Strength = 0.75f;
    data.shadows.m_Bias = 0.125f;
    data.shadows.m_NormalBias = 0.5f;
    data.shadows.m_NearPlane = 0.25f;
    data.drawHalo = true;
    data.bakingOutput.probeOcclusionLightIndex = 3;
    data.bakingOutput.occlusionMaskChannel = 1;
    data.bakingOutput.lightmapBakeMode.lightmapBakeType = kLightmapBakeMixed;
    data.bakingOutput.lightmapBakeMode.mixedLightingMode = kMixedLightingSubtractive;
    data.bakingOutput.isBaked = true;
    data.renderMode = 1;
    data.cullingMask = 0x55;
    data.lightmapping = kLightmapBakeMixed;
    data.areaSize = Vector2f(2.0f, 4.0f);
    data.bounceIntensity = 1.5f;
    data.colorTemperature = 5000.0f;
    data.useColorTemperature = true;
}

TEST(LightTransfer, TheTypeTreeFollowsTheFieldTable)
{
    LightHolder light;
    TypeTree tree;
    GenerateTypeTree(*light, tree, kTransferOptionNone);
    EXPECT_STREQ(tree.Root().TypeName(), "Light");
    // Stored trees carry this number and the upgrades depend on it, so a change of version has to
    // show up here.
    EXPECT_EQ(tree.Root().Node().version, 8);
    std::vector<NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    // Each row is depth, name, type, size in bytes and flags. A parent's size is the sum of its
    // fields without padding: m_Shadows is seven times 4, so 28; a reference is 4 + 8 = 12; the
    // baking output is 4 + 4 + 8 + 1 = 17.
    const std::vector<NodeRow> layout = {
        {1, "m_Type", "int", 4, 0},
        {1, "m_Color", "ColorRGBA", 16, 0},
        {2, "r", "float", 4, 0},
        {2, "g", "float", 4, 0},
        {2, "b", "float", 4, 0},
        {2, "a", "float", 4, 0},
        {1, "m_Intensity", "float", 4, 0},
        {1, "m_Range", "float", 4, 0},
        {1, "m_SpotAngle", "float", 4, 0},
        {1, "m_CookieSize", "float", 4, 0},
        {1, "m_Shadows", "ShadowSettings", 28, 0},
        {2, "m_Type", "int", 4, 0},
        {2, "m_Resolution", "int", 4, 0},
        {2, "m_CustomResolution", "int", 4, 0},
        {2, "m_Strength", "float", 4, 0},
        {2, "m_Bias", "float", 4, 0},
        {2, "m_NormalBias", "float", 4, 0},
        {2, "m_NearPlane", "float", 4, 0},
        {1, "m_Cookie", "PPtr<Texture>", 12, 0},
        {2, "m_FileID", "int", 4, 0x800001},
        {2, "m_PathID", "SInt64", 8, 0x800001},
        {1, "m_DrawHalo", "bool", 1, kAlign},
        {1, "m_BakingOutput", "LightBakingOutput", 17, kAnyChildAligns},
        {2, "probeOcclusionLightIndex", "int", 4, 0},
        {2, "occlusionMaskChannel", "int", 4, 0},
        {2, "lightmapBakeMode", "LightmapBakeMode", 8, 0},
        {3, "lightmapBakeType", "int", 4, 0},
        {3, "mixedLightingMode", "int", 4, 0},
        {2, "isBaked", "bool", 1, kAlign},
        {1, "m_Flare", "PPtr<Flare>", 12, 0},
        {2, "m_FileID", "int", 4, 0x800001},
        {2, "m_PathID", "SInt64", 8, 0x800001},
        {1, "m_RenderMode", "int", 4, 0},
        {1, "m_CullingMask", "BitField", 4, 0},
        {2, "m_Bits", "unsigned int", 4, 0x400001},
        {1, "m_Lightmapping", "int", 4, 0},
        {1, "m_AreaSize", "Vector2f", 8, 0x200000},
        {2, "x", "float", 4, 0x200000},
        {2, "y", "float", 4, 0x200000},
        {1, "m_BounceIntensity", "float", 4, 0},
        {1, "m_ColorTemperature", "float", 4, 0},
        {1, "m_UseColorTemperature", "bool", 1, kAlign},
    };
    // Strictly greater, because the row just before the tail is read as well. With fewer rows the
    // unsigned subtraction below would wrap round.
    ASSERT_GT(rows.size(), layout.size());
    // Only the end of the list is compared, so the fields of the base classes need not be repeated
    // here.
    const std::vector<NodeRow> tail(rows.end() - static_cast<long>(layout.size()), rows.end());
    for (size_t i = 0; i < layout.size(); ++i)
        EXPECT_EQ(tail[i], layout[i]) << "row " << i << ": " << tail[i].name;
    EXPECT_EQ(rows[rows.size() - layout.size() - 1].name, "m_Enabled") << "the behaviour's fields come first";
}

TEST(LightTransfer, TheBinaryFormIsTheFieldTableInOrder)
{
    LightHolder light;
    SetSample(*light);
    test::HandWrittenBytes expected;
    // Type, colour, intensity, range, spot angle and cookie size. The type is stored as a number,
    // and Spot is 0.
    expected.Int32(0).Float(0.5f).Float(0.25f).Float(0.125f).Float(1.0f).Float(2.0f).Float(7.0f).Float(45.0f).Float(3.0f);
    expected.Int32(2).Int32(1).Int32(512).Float(0.75f).Float(0.125f).Float(0.5f).Float(0.25f);
    // No cookie is set, so its reference is written as two zeros. The halo flag is one byte
    // followed by padding.
    expected.Reference(0, 0).UInt8(1).Align();
    // The baking output in stored order: light index 3, mask channel 1, bake type, mixed mode, and
    // the baked flag with its padding.
    expected.Int32(3).Int32(1).Int32(1).Int32(1).UInt8(1).Align();
    // The empty flare reference, then render mode, culling mask, lightmapping, the two area sides
    // and the bounce intensity.
    expected.Reference(0, 0).Int32(1).UInt32(0x55).Int32(1).Float(2.0f).Float(4.0f).Float(1.5f);
    expected.Float(5000.0f).UInt8(1).Align();
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*light, kTransferOptionNoComponentLinks);
    // Guards the next line, which steps back from the end by the expected size.
    ASSERT_GE(written.size(), expected.Size());
    const std::vector<uint8_t> tail(written.end() - static_cast<long>(expected.Size()), written.end());
    EXPECT_EQ(tail, expected.Get());

    // Read back, the same light; the tolerant read by name gives the same bytes again.
    LightHolder read;
    // The return value is the number of bytes read. Anything but the full size means that reading
    // and writing disagree about the layout.
    EXPECT_EQ(test::ReadObjectBytes(written, *read, kTransferOptionNoComponentLinks), written.size());
    EXPECT_EQ(read->GetLightData().color, ColorRGBA(0.5f, 0.25f, 0.125f, 1.0f));
    EXPECT_EQ(read->GetLightData().bakingOutput.probeOcclusionLightIndex, 3);
    EXPECT_EQ(read->GetLightData().cullingMask, 0x55);
    EXPECT_EQ(read->GetLightData().areaSize, Vector2f(2.0f, 4.0f));
    TypeTree tree;
    // Built with the same options as the bytes; with others the tree would describe fields the
    // bytes do not contain.
    test::BuildObjectTypeTree(*light, tree, kTransferOptionNoComponentLinks);
    LightHolder tolerant;
    // All bits set is the value for a failed read.
    EXPECT_NE(test::ReadObjectWithStoredTree(tree, written, *tolerant, kTransferOptionNoComponentLinks), ~uint64_t(0));
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(*tolerant, kTransferOptionNoComponentLinks);
    // Writing the light again and comparing bytes covers every stored field at once, including
    // those not checked one by one above.
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), std::vector<uint8_t>(written.begin(), written.end()));
}

TEST(LightTransfer, AReadCopiesASharedRecordFirst)
{
    LightHolder light;
    SetSample(*light);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*light, kTransferOptionNoComponentLinks);
    LightHolder read;
    // Taken before the read, so that the record is shared when the loaded values arrive. Without
    // the copy they would show through this pointer and the holder would lose the default white.
    LightRenderData* held = read->AcquireLightData();
    test::ReadObjectBytes(written, *read, kTransferOptionNoComponentLinks);
    EXPECT_EQ(held->color, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(read->GetLightData().color, ColorRGBA(0.5f, 0.25f, 0.125f, 1.0f));
    held->Release();
}

// ---- Older layouts.

struct OldBakingOutput
{
    // Has to be the type name of today's structure, so that the stored field is taken for an
    // earlier version of it and not for an unrelated type.
    static constexpr const char* kTypeName = "LightBakingOutput";
    int32_t mask = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The single mask is the version 1 form; the number stored here is what tells it apart
        // from today's four fields.
        transfer.SetVersion(1);
        transfer.Transfer(mask, "lightmapBakeMask");
    }
};

// A light as an older version stored it: only what that version had, by name.
struct OldLightLayout
{
    // The defaults describe a version 8 light, and each test changes only what it is about. The
    // flags below choose which fields are stored or under which name.
    int version = 8;
    float intensity = 2.0f;
    float spotAngle = 40.0f;
    float cookieSize = 5.0f;
    ColorRGBA color = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    bool renamedColor = false;
    bool actuallyLightmapped = false;
    bool oldBakingOutput = false;
    int32_t bakeMask = 0;
    float bounce = 1.0f;
    bool renamedBounce = false;
    float range = 10.0f;

    // Describes the stored fields to whichever transfer is passed in. The version conditions
    // decide which fields exist at all, and a field left out here is one the upgrade has to
    // supply.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        int32_t type = 0;
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(color, renamedColor ? "m_ColorFilter" : "m_Color");
        transfer.Transfer(intensity, "m_Intensity");
        transfer.Transfer(range, "m_Range");
        transfer.Transfer(spotAngle, "m_SpotAngle");
        // Version 2 has no cookie size, so the 5 above is not stored for it and the loaded value
        // has to come from somewhere else.
        if (version > 2)
            transfer.Transfer(cookieSize, "m_CookieSize");
        // Up to version 6 a single flag stood where the baking output is now. The alignment after
        // it belongs to the stored form.
        if (version <= 6)
        {
            transfer.Transfer(actuallyLightmapped, "m_ActuallyLightmapped");
            transfer.Align();
        }
        if (oldBakingOutput)
        {
            OldBakingOutput output{bakeMask};
            transfer.Transfer(output, "m_BakingOutput");
        }
        transfer.Transfer(bounce, renamedBounce ? "m_IndirectIntensity" : "m_BounceIntensity");
        if (version > 7)
        {
            float temperature = 4000.0f;
            transfer.Transfer(temperature, "m_ColorTemperature");
        }
    }
};

// Turns the old layout into a type tree and bytes, then reads them by name into the light. The
// root is called "Light" like the real one. Fields the tree lacks are not read, so what the light
// holds there afterwards is its earlier value or the work of an upgrade.
void ReadOld(OldLightLayout& old, Light& light)
{
    test::StoredLayoutImage<OldLightLayout> image(old, "Light");
    test::ReadObjectWithStoredTree(image.tree, image.bytes, light);
}

TEST(LightTransfer, OlderVersionsAreUpgraded)
{
    // The stored light has intensity 2, spot angle 40 and cookie size 5. Version 2 expects a
    // cookie size of 80, twice the spot angle. Versions 2 and 5 expect the intensity doubled to 4,
    // which in linear space is then raised to 0.45454547, giving about 1.878. From version 6 on
    // the intensity stays 2.
    const struct
    {
        int version;
        int32_t colorSpace;
        float intensity;
        float cookieSize;
        bool baked;
    } cases[] = {
        {2, kColorSpaceGamma, 4.0f, 80.0f, false},
        {5, kColorSpaceGamma, 4.0f, 5.0f, false},
        {5, kColorSpaceLinear, std::pow(4.0f, 0.45454547f), 5.0f, false},
        {6, kColorSpaceLinear, 2.0f, 5.0f, true},
        {7, kColorSpaceGamma, 2.0f, 5.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << ", colour space " << c.colorSpace);
        // Must be in force before the read, because the intensity upgrade depends on the current
        // colour space. It ends with each round of the loop.
        const test::ScopedColorSpace space(c.colorSpace);
        OldLightLayout old;
        old.version = c.version;
        old.actuallyLightmapped = c.baked;
        LightHolder light;
        // Values no upgrade would produce, so the 6570 and the false below must have been written
        // by the read and cannot be leftovers.
        light->GetWritableLightData().colorTemperature = 1234.0f;
        light->GetWritableLightData().useColorTemperature = true;
        ReadOld(old, *light);
        const LightRenderData& data = light->GetLightData();
        EXPECT_NEAR(data.intensity, c.intensity, 1e-5f);
        EXPECT_EQ(data.cookieSize, c.cookieSize);
        EXPECT_EQ(data.colorTemperature, 6570.0f);
        EXPECT_FALSE(data.useColorTemperature);
        // Only these versions stored the lightmapped flag from which the baking output is made;
        // for version 7 there is nothing to compare.
        if (c.version <= 6)
        {
            EXPECT_EQ(data.bakingOutput.isBaked, c.baked);
            EXPECT_EQ(data.bakingOutput.lightmapBakeMode.lightmapBakeType, c.baked ? kLightmapBakeBaked : kLightmapBakeRealtime);
            EXPECT_EQ(data.bakingOutput.probeOcclusionLightIndex, -1);
        }
    }
    EXPECT_NEAR(std::pow(4.0f, 0.45454547f), 1.878f, 1e-3f);
}

TEST(LightTransfer, TheOldBakeMaskBecomesABakingOutput)
{
    // Bit 2 makes the light baked and wins over bit 4. Alone, bit 4 means mixed subtractive and
    // bit 8 mixed shadowmask. Bit 1 is realtime, unless 0x20000 turns it into mixed with indirect
    // only. Each mask here except 0 also sets isBaked.
    const struct
    {
        int32_t mask;
        int32_t bakeType;
        int32_t mixedMode;
        bool baked;
    } cases[] = {
        {0, kLightmapBakeRealtime, 7, false},
        {1, kLightmapBakeRealtime, 7, true},
        {1 | 0x20000, kLightmapBakeMixed, kMixedLightingIndirectOnly, true},
        {2 | 4, kLightmapBakeBaked, 7, true},
        {4, kLightmapBakeMixed, kMixedLightingSubtractive, true},
        {8, kLightmapBakeMixed, kMixedLightingShadowmask, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask);
        OldLightLayout old;
        old.oldBakingOutput = true;
        old.bakeMask = c.mask;
        LightHolder light;
        // Marks the old contents with 9 and 7. Both nines must be replaced by -1, while the 7 must
        // survive wherever the mask names no mixed mode; that is the 7 in the table above.
        LightBakingOutput before;
        before.probeOcclusionLightIndex = 9;
        before.occlusionMaskChannel = 9;
        before.lightmapBakeMode.mixedLightingMode = 7;
        light->SetBakingOutput(before);
        ReadOld(old, *light);
        const LightBakingOutput& output = light->GetLightData().bakingOutput;
        EXPECT_EQ(output.probeOcclusionLightIndex, -1);
        EXPECT_EQ(output.occlusionMaskChannel, -1);
        EXPECT_EQ(output.lightmapBakeMode.lightmapBakeType, c.bakeType);
        EXPECT_EQ(output.lightmapBakeMode.mixedLightingMode, c.mixedMode);
        EXPECT_EQ(output.isBaked, c.baked);
    }
}

TEST(LightTransfer, RenamedFieldsAreReadUnderTheirNewNames)
{
    OldLightLayout old;
    // The version stays 8, so the old names must be accepted whatever version was stored. The
    // colour channels all differ, so a swapped pair would be noticed.
    old.renamedColor = true;
    old.color = ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f);
    old.renamedBounce = true;
    old.bounce = 3.0f;
    LightHolder light;
    ReadOld(old, *light);
    EXPECT_EQ(light->GetColor(), ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(light->GetLightData().bounceIntensity, 3.0f);
}

TEST(LightTransfer, NotANumberInLoadedDataBecomesTheBound)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    OldLightLayout old;
    old.intensity = nan;
    old.spotAngle = nan;
    old.range = nan;
    old.bounce = nan;
    LightHolder light;
    ReadOld(old, *light);
    // The bounds come before the refresh: in the other order the derived values could be computed
    // from a NaN intensity or angle and keep it.
    light->CheckConsistency();
    light->RefreshLightData();
    const LightRenderData& data = light->GetLightData();
    EXPECT_EQ(data.intensity, 0.0f);
    // The spot angle's lower bound is 1, not 0 as for the other three.
    EXPECT_EQ(data.spotAngle, 1.0f);
    EXPECT_EQ(data.range, 0.0f);
    EXPECT_EQ(data.bounceIntensity, 0.0f);
    EXPECT_FALSE(std::isnan(data.finalColor.r));
    // The old layout stores no shadow settings, so a NaN here could only have spread from another
    // field during the check.
    EXPECT_FALSE(std::isnan(data.shadows.m_NearPlane));
}

// ---- Through a file.

class LightFileTest : public test::LoadedGameObjectTest
{
};

TEST_F(LightFileTest, ALightWrittenWithItsGameObjectLoadsBackRegistered)
{
    GameObject* gameObject = m_Builder.MakeNode("Lamp");
    Light* light = ProduceLight();
    gameObject->AppendComponentPair(light);
    SetSample(*light);
    light->GetWritableLightData().lightmapping = kLightmapBakeRealtime;
    light->GetWritableLightData().bakingOutput.isBaked = false;
    AssetFileWriter writer;
    // Objects are numbered in the order they are added, starting at 1. The loaded list below
    // relies on the same order: the game object is at index 0 and the light at index 2.
    ASSERT_EQ(writer.AddObject(*gameObject), 1);
    ASSERT_EQ(writer.AddObject(*gameObject->QueryTransform()), 2);
    ASSERT_EQ(writer.AddObject(*light), 3);
    const std::string path = WriteFile(writer, "light.assets");
    // The originals are gone before the load, so whatever is found afterwards came from the file.
    m_Builder.DeleteAll();

    const std::vector<InstanceID> loaded = Load(path, 3, test::LoadKind::kScene);
    Light* read = Find<Light>(loaded[2]);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetGameObjectPtr(), Find<GameObject>(loaded[0]));
    const LightRenderData& data = read->GetLightData();
    EXPECT_EQ(data.type, LightType::Spot);
    EXPECT_EQ(data.color, ColorRGBA(0.5f, 0.25f, 0.125f, 1.0f));
    EXPECT_EQ(data.range, 7.0f);
    EXPECT_EQ(data.shadows.m_CustomResolution, 512);
    EXPECT_EQ(data.cullingMask, 0x55);
    EXPECT_EQ(data.colorTemperature, 5000.0f);
    // The owner is not among the stored fields. It has to be the ID of the loaded light, not that
    // of the deleted one.
    EXPECT_EQ(data.ownerID, read->GetInstanceID());
    // The stored angle is 45, so the half angle is 22.5 degrees and the inverse cosine about
    // 1.0824. SetSample never computed it and the file does not hold it.
    EXPECT_NEAR(data.spotInverseCosine, 1.0f / std::cos(22.5f * 3.14159265f / 180.0f), 1e-5f) << "derived values after the load";
    // The table is not stored either, so the loaded light must have been given one.
    EXPECT_NE(data.falloff.table, nullptr);
    EXPECT_TRUE(read->GetRegistryNode().IsLinked()) << "an enabled light of an active object joins the registry";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
