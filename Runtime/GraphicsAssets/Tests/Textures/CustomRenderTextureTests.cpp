// CustomRenderTexture: its class record and defaults, the setters' rules, the zone-space
// conversion, the consistency check and the stored form (against hand-written bytes, through an
// asset file).
#include "Runtime/GraphicsAssets/Textures/CustomRenderTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/CustomRenderTextureTestSupport.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using CRT = CustomRenderTexture;

// The rotation comes before the pass here, so a pass given as the third argument would turn
// silently into a float rotation. The defaults for pass and swap are the ones a
// default-constructed UpdateZoneInfo holds, so Zone(center, size) describes an ordinary zone.
UpdateZoneInfo Zone(Vector3f center, Vector3f size, float rotation = 0.0f, int32_t pass = -1, bool needSwap = false)
{
    UpdateZoneInfo zone;
    zone.updateZoneCenter = center;
    zone.updateZoneSize = size;
    zone.rotation = rotation;
    zone.passIndex = pass;
    zone.needSwap = needSwap;
    return zone;
}

// The size check is fatal because the loop indexes actual with the bounds of expected. A fatal
// failure leaves this helper only, and the calling test carries on. The index streamed after each
// check tells which zone differed.
void ExpectSameZones(const dynamic_array<UpdateZoneInfo>& actual, const std::vector<UpdateZoneInfo>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(actual[i].updateZoneCenter, expected[i].updateZoneCenter) << i;
        EXPECT_EQ(actual[i].updateZoneSize, expected[i].updateZoneSize) << i;
        EXPECT_EQ(actual[i].rotation, expected[i].rotation) << i;
        EXPECT_EQ(actual[i].passIndex, expected[i].passIndex) << i;
        EXPECT_EQ(actual[i].needSwap, expected[i].needSwap) << i;
    }
}

using CustomRenderTextureDataTest = test::CustomRenderTextureTest;

TEST_F(CustomRenderTextureDataTest, IsClass86OfCoreDerivedFromRenderTextureWithItsDefaults)
{
    const TypeRecord* record = CRT::GetStaticTypeRecord();
    EXPECT_EQ(record->classID, 86);
    EXPECT_STREQ(record->className, "CustomRenderTexture");
    EXPECT_STREQ(record->module, "Core");
    EXPECT_EQ(record->base, RenderTexture::GetStaticTypeRecord());
    // The lookup has to give the very same record, not an equal one, since type checks elsewhere
    // in these tests compare record pointers.
    EXPECT_EQ(FindTypeByClassID(86), record);

    // The tests pass false as the third argument where they call AwakeFromLoad themselves or want
    // the texture's fields without it.
    CRT* texture = MakeCustom(64, 64, false);
    EXPECT_EQ(texture->GetInitializationMode(), CRT::UpdateMode::OnRequest);
    EXPECT_EQ(texture->GetUpdateMode(), CRT::UpdateMode::Once);
    EXPECT_EQ(texture->GetInitColor(), ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(texture->GetCubemapFaceMask(), 0xFFFFFFFFu);
    EXPECT_TRUE(texture->GetUpdateZones().empty());
    EXPECT_TRUE(texture->AreZonesDirty());
    // Centre 0.5 with size 1 spans 0 to 1 on each axis, so an untouched zone covers the whole
    // texture in normalized space.
    const UpdateZoneInfo zone;
    EXPECT_EQ(zone.updateZoneCenter, Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(zone.updateZoneSize, Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(zone.passIndex, -1);
    EXPECT_FALSE(zone.needSwap);
}

TEST_F(CustomRenderTextureDataTest, AwakeDropsTheDepthSurfaceAndRegisters)
{
    CRT* texture = MakeCustom(64, 64, false);
    // A depth format is set first so that the awake has something to drop; without it the check
    // below could pass on a default.
    texture->SetDepthFormat(kDepthFormat24);
    texture->AwakeFromLoad(kAwakeModeClone);
    EXPECT_EQ(texture->GetDepthFormat(), kDepthFormatNone);
    // Fatal, because the next line reads element 0.
    ASSERT_EQ(Manager().GetAllTextures().size(), 1u);
    EXPECT_EQ(Manager().GetAllTextures()[0], texture);
    // This map is looked up by the texture ID, which is a different number space from the instance
    // ID used for object references.
    EXPECT_EQ(GetTextureObjectIdMap()->Find(texture->GetTextureID()), texture);
}

TEST_F(CustomRenderTextureDataTest, AShaderPassTheMaterialLacksWarnsAndBecomesZero)
{
    // Without a material there is no pass count to compare with, so even pass 5 is stored as
    // given.
    CRT* unchecked = MakeCustom();
    unchecked->SetShaderPass(5);
    EXPECT_EQ(unchecked->GetShaderPass(), 5u);

    CRT* texture = MakeCustom();
    texture->SetName("Waves");
    // The argument is the number of passes, so 0 and 1 exist and 5 does not. Pass 1 is the highest
    // that must be accepted without a change.
    Material* material = MakeUpdateMaterial(2);
    material->SetName("Ripple");
    texture->SetMaterial(material->GetInstanceID());
    // The capture has to exist before the setter that warns. ContainsFor also ties the message to
    // the texture's instance ID, not just to its text.
    test::LogCapture log;
    texture->SetShaderPass(1);
    EXPECT_EQ(texture->GetShaderPass(), 1u);
    texture->SetShaderPass(5);
    EXPECT_EQ(texture->GetShaderPass(), 0u);
    EXPECT_TRUE(log.ContainsFor("Trying to set a non existing pass 5 on material Ripple for Custom Render Texture Waves. Setting pass to 0 "
                                "instead.",
                                texture->GetInstanceID()));
}

TEST_F(CustomRenderTextureDataTest, AnInitMaterialReplacesTheTextureAndTintOnlyWhenItExists)
{
    CRT* texture = MakeCustom();
    CRT* other = MakeCustom();
    texture->SetInitTexture(other->GetInstanceID());
    // The tint is deliberately not white: white is what the reset writes, so a white tint would
    // hide whether the reset happened.
    texture->SetInitColor(ColorRGBA(0.5f, 0.25f, 1.0f, 1.0f));
    // An ID that names nothing is stored and changes nothing else.
    texture->SetInitMaterial(987654);
    EXPECT_EQ(texture->GetInitMaterial(), 987654);
    EXPECT_EQ(texture->GetInitTexture(), other->GetInstanceID());
    EXPECT_EQ(texture->GetInitColor(), ColorRGBA(0.5f, 0.25f, 1.0f, 1.0f));

    Material* material = MakeUpdateMaterial();
    texture->SetInitMaterial(material->GetInstanceID());
    // Instance ID 0 stands for no object, so the initialisation texture is now unset.
    EXPECT_EQ(texture->GetInitTexture(), 0);
    EXPECT_EQ(texture->GetInitColor(), ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
}

TEST_F(CustomRenderTextureDataTest, UpdatePeriodIsNeverNegativeNorNaN)
{
    CRT* texture = MakeCustom();
    // All rows run on one texture in this order. The -1 row follows a stored 0.5, so a setter that
    // merely ignored bad input would leave 0.5 and fail. NaN needs its own row because every
    // ordering comparison with it is false, which lets it slip through a clamp that only tests for
    // less than zero.
    const struct
    {
        float given;
        float stored;
    } cases[] = {{0.5f, 0.5f}, {-1.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {2.0f, 2.0f}, {-0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        texture->SetUpdatePeriod(c.given);
        EXPECT_EQ(texture->GetUpdatePeriod(), c.stored) << c.given;
    }
}

TEST_F(CustomRenderTextureDataTest, ChangingTheZoneSpaceConvertsTheStoredZonesOnce)
{
    CRT* texture = MakeCustom(256, 128, false);
    // The depth is the factor for z, so it must be set before the space changes. With 4 slices a
    // normalized z of 0.5 becomes 2.
    texture->SetVolumeDepth(4);
    const UpdateZoneInfo zone = Zone({0.5f, 0.5f, 0.5f}, {0.5f, 0.25f, 1.0f}, 0.75f, 1, true);
    texture->SetUpdateZones(&zone, 1);
    // The setter rewrites the stored zones at once: centre 0.5 * 256 = 128 and 0.5 * 128 = 64,
    // size 0.5 * 256 = 128 and 0.25 * 128 = 32. Rotation, pass and swap flag have no unit and stay
    // as they are.
    texture->SetUpdateZoneSpace(CRT::UpdateZoneSpace::Pixels);
    ExpectSameZones(texture->GetUpdateZones(), {Zone({128.0f, 64.0f, 2.0f}, {128.0f, 32.0f, 4.0f}, 0.75f, 1, true)});
    EXPECT_EQ(texture->GetCurrentUpdateZoneSpace(), CRT::UpdateZoneSpace::Pixels);
    // The same space again converts nothing.
    texture->SetUpdateZoneSpace(CRT::UpdateZoneSpace::Pixels);
    // A second conversion would show clearly, as the centre's x would grow from 128 to 128 * 256 =
    // 32768.
    ExpectSameZones(texture->GetUpdateZones(), {Zone({128.0f, 64.0f, 2.0f}, {128.0f, 32.0f, 4.0f}, 0.75f, 1, true)});
    // The sizes are powers of two, so dividing them out again loses no bits and the original zone
    // can be expected exactly.
    texture->SetUpdateZoneSpace(CRT::UpdateZoneSpace::Normalized);
    ExpectSameZones(texture->GetUpdateZones(), {zone});
}

// The fields after the RenderTexture part, as the stored-form table lists them.
struct StoredFields
{
    // Fills the three bytes after each zone with 0xEE instead of 0.
    bool wrongPadding = false;
    // The space that is wanted; 1 is Pixels and 0 is Normalized.
    int32_t space = 1;
    // The space the stored zone values are really in. When it differs from the wanted one, a
    // conversion is still pending.
    int32_t currentSpace = 1;
    float period = 0.125f;
};
// Appends the fields in exactly the order they are written, since the stored form has no names or
// tags to find them by. The values match what the stored-order test sets on its texture, so a
// change to one needs the same change to the other.
test::HandWrittenBytes CustomFields(const StoredFields& fields)
{
    const bool wrongPadding = fields.wrongPadding;
    test::HandWrittenBytes bytes;
    bytes.Reference(0, 0);           // m_Material
    bytes.Int32(1);                  // m_InitSource
    bytes.Reference(0, 0);           // m_InitMaterial
    bytes.Float(0.25f).Float(0.5f).Float(0.75f).Float(1.0f);
    bytes.Reference(0, 0);           // m_InitTexture
    bytes.Int32(1).Int32(0);         // m_UpdateMode, m_InitializationMode
    bytes.Int32(fields.space).Int32(fields.currentSpace);
    bytes.Int32(2);                  // m_UpdateZones
    const uint8_t pad = wrongPadding ? 0xEE : 0;
    // One zone takes 36 bytes: centre, size and rotation as seven floats, the pass as a 4-byte
    // integer, one byte for the swap flag and three bytes of padding.
    bytes.Float(8.0f).Float(16.0f).Float(0.5f).Float(4.0f).Float(2.0f).Float(1.0f).Float(0.25f).Int32(1).UInt8(1).Bytes({pad, pad, pad});
    bytes.Float(1.0f).Float(2.0f).Float(3.0f).Float(4.0f).Float(5.0f).Float(6.0f).Float(0.0f).Int32(-1).UInt8(0).Bytes({pad, pad, pad});
    bytes.Float(fields.period);      // m_UpdatePeriod
    bytes.UInt32(3).UInt32(0x3Fu);   // m_ShaderPass, m_CubemapFaceMask
    // Each flag is a single byte, so it is aligned separately; two flags packed together would
    // shift what follows.
    bytes.UInt8(1).Align();          // m_DoubleBuffered
    bytes.UInt8(1).Align();          // m_WrapUpdateZones
    return bytes;
}

TEST_F(CustomRenderTextureDataTest, TheStoredFieldsFollowTheRenderTexturePartInTableOrder)
{
    // A plain render texture with the same size and name supplies the inherited bytes, so only the
    // derived fields have to be written by hand. Any inherited property that differs between the
    // two would break the comparison in the prefix.
    RenderTexture* plain = MakeRenderTexture(32, 16);
    plain->SetName("Field");
    CRT* texture = MakeCustom(32, 16, false);
    texture->SetName("Field");
    texture->SetInitSource(CRT::InitSource::FromMaterial);
    texture->SetInitColor(ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f));
    texture->SetUpdateMode(CRT::UpdateMode::EveryFrame);
    texture->SetInitializationMode(CRT::UpdateMode::Once);
    // The space is chosen before the zones are given, because changing it converts zones already
    // stored. The other way round, the first centre's x of 8 would become 8 * 32 = 256.
    texture->SetUpdateZoneSpace(CRT::UpdateZoneSpace::Pixels);
    const UpdateZoneInfo zones[2] = {Zone({8.0f, 16.0f, 0.5f}, {4.0f, 2.0f, 1.0f}, 0.25f, 1, true), Zone({1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f})};
    texture->SetUpdateZones(zones, 2);
    texture->SetUpdatePeriod(0.125f);
    // Pass 3 is kept because this texture has no update material to check it against.
    texture->SetShaderPass(3);
    texture->SetCubemapFaceMask(0x3F);
    texture->SetDoubleBuffered(true);
    texture->SetWrapUpdateZones(true);

    const dynamic_array<uint8_t> prefix = test::WriteObjectBytes(*plain);
    std::vector<uint8_t> expected(prefix.begin(), prefix.end());
    const std::vector<uint8_t> tail = CustomFields({}).Get();
    expected.insert(expected.end(), tail.begin(), tail.end());
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*texture);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected);

    // The three bytes after each zone are padding: whatever they hold, the zones read the same.
    std::vector<uint8_t> padded(prefix.begin(), prefix.end());
    const std::vector<uint8_t> wrongTail = CustomFields({.wrongPadding = true}).Get();
    padded.insert(padded.end(), wrongTail.begin(), wrongTail.end());
    dynamic_array<uint8_t> paddedBytes(kMemTempAlloc);
    paddedBytes.assign(padded.data(), padded.data() + padded.size());
    // It starts at 1 x 1 with defaults, so the values checked below can only come from the bytes.
    CRT* read = MakeCustom(1, 1, false);
    // The returned count must equal the whole input, which shows that the reader stops neither
    // short of the last field nor past it.
    EXPECT_EQ(test::ReadObjectBytes(paddedBytes, *read), padded.size());
    ExpectSameZones(read->GetUpdateZones(), {zones[0], zones[1]});
    EXPECT_EQ(read->GetUpdatePeriod(), 0.125f);
    EXPECT_EQ(read->GetShaderPass(), 3u);
    EXPECT_TRUE(read->GetDoubleBuffered());
    EXPECT_TRUE(read->GetWrapUpdateZones());
    EXPECT_EQ(read->GetInitSource(), CRT::InitSource::FromMaterial);
    EXPECT_EQ(read->GetCurrentUpdateZoneSpace(), CRT::UpdateZoneSpace::Pixels);
}

TEST_F(CustomRenderTextureDataTest, TheConsistencyCheckClampsThePeriodAndConvertsAPendingSpace)
{
    RenderTexture* plain = MakeRenderTexture(32, 16);
    // The prefix also carries the 32 x 16 size. Reading replaces the 1 x 1 of the target texture,
    // and the conversion then uses the size that was read.
    const dynamic_array<uint8_t> prefix = test::WriteObjectBytes(*plain);
    std::vector<uint8_t> stored(prefix.begin(), prefix.end());
    // Pixels wanted, the zones still normalized, and a negative period.
    const std::vector<uint8_t> tail = CustomFields({.space = 1, .currentSpace = 0, .period = -2.0f}).Get();
    stored.insert(stored.end(), tail.begin(), tail.end());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(stored.data(), stored.data() + stored.size());
    CRT* texture = MakeCustom(1, 1, false);
    test::ReadObjectBytes(bytes, *texture);
    // Reading alone keeps the bad value; the clamp belongs to CheckConsistency.
    EXPECT_EQ(texture->GetUpdatePeriod(), -2.0f);
    // The pending conversion multiplies by 32, 16 and 1. The first centre (8, 16, 0.5) becomes
    // (256, 256, 0.5), and the second size (4, 5, 6) becomes (128, 80, 6).
    texture->CheckConsistency();
    EXPECT_EQ(texture->GetUpdatePeriod(), 0.0f);
    EXPECT_EQ(texture->GetCurrentUpdateZoneSpace(), CRT::UpdateZoneSpace::Pixels);
    // 32 x 16, volume depth 1.
    ExpectSameZones(texture->GetUpdateZones(), {Zone({256.0f, 256.0f, 0.5f}, {128.0f, 32.0f, 1.0f}, 0.25f, 1, true),
                                                Zone({32.0f, 32.0f, 3.0f}, {128.0f, 80.0f, 6.0f})});
    EXPECT_TRUE(texture->AreZonesDirty());
}

class CustomRenderTextureFileTest : public test::CustomRenderTextureTest
{
protected:
    // The base fixture is set up first and torn down last, because the object store is used on top
    // of it. A fatal failure here keeps the test body from running.
    void SetUp() override
    {
        test::CustomRenderTextureTest::SetUp();
        ASSERT_FALSE(m_Folder.Path().empty());
        CreateObjectStore();
    }
    void TearDown() override
    {
        // Loaded objects go before the store that resolved their IDs. They are held by ID, so the
        // material can be listed without the test ever having its pointer.
        for (InstanceID instanceID : m_Loaded)
            DeleteObjectByInstanceID(instanceID, false);
        DestroyObjectStore();
        test::CustomRenderTextureTest::TearDown();
    }
    test::TempFolder m_Folder;
    std::vector<InstanceID> m_Loaded;
};

TEST_F(CustomRenderTextureFileTest, ATextureWrittenToAnAssetFileLoadsBackWithItsZonesAndReferences)
{
    // Both byte orders are written and read, since a field swapped with the wrong width would
    // survive only one of them.
    for (bool bigEndian : {false, true})
    {
        CRT* original = MakeCustom(32, 16, false);
        original->SetName("Written");
        Material* material = MakeUpdateMaterial();
        const UpdateZoneInfo zones[3] = {Zone({0.25f, 0.5f, 0.5f}, {0.5f, 1.0f, 1.0f}, 0.5f, 1, false),
                                         Zone({0.75f, 0.5f, 0.5f}, {0.5f, 1.0f, 1.0f}, 0.0f, -1, true),
                                         Zone({0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 1.0f}, 0.0f, 0, true)};
        original->SetUpdateZones(zones, 3);
        original->SetUpdateMode(CRT::UpdateMode::OnRequest);
        original->SetDoubleBuffered(true);
        // The update material would need a shader that runs; the initialisation material is a
        // reference like it.
        original->SetInitMaterial(material->GetInstanceID());
        AssetFileWriter writer;
        writer.SetBigEndian(bigEndian);
        // AddObject returns the object's ID inside the file, which the store later combines with
        // the path to give an instance ID.
        const int64_t materialPath = writer.AddObject(*material);
        const int64_t texturePath = writer.AddObject(*original);
        // Each pass uses its own file name. The same name would lead the store to a path it
        // already knows from the first pass.
        const std::string path = m_Folder.Join(bigEndian ? "big.assets" : "little.assets");
        ASSERT_TRUE(writer.WriteFile(path.c_str()));

        const InstanceID loadedID = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), texturePath);
        Object* object = LoadObjectByInstanceID(loadedID);
        ASSERT_NE(object, nullptr);
        m_Loaded.push_back(loadedID);
        const InstanceID loadedMaterialID = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), materialPath);
        m_Loaded.push_back(loadedMaterialID);
        // Fatal, because the cast below is unchecked and relies on this exact type.
        ASSERT_EQ(object->GetTypeRecord(), CRT::GetStaticTypeRecord());
        CRT* loaded = static_cast<CRT*>(object);
        ExpectSameZones(loaded->GetUpdateZones(), {zones[0], zones[1], zones[2]});
        EXPECT_EQ(loaded->GetUpdateMode(), CRT::UpdateMode::OnRequest);
        EXPECT_TRUE(loaded->GetDoubleBuffered());
        // The reference must point to the material loaded from the file, not to the one still in
        // memory that was written.
        EXPECT_EQ(loaded->GetInitMaterial(), loadedMaterialID);
        // Loading awakes it, which registers it.
        EXPECT_NE(std::find(Manager().GetAllTextures().begin(), Manager().GetAllTextures().end(), loaded), Manager().GetAllTextures().end());
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
