// The lightmap settings' stored form: the binary layout against bytes written out by hand, the
// type tree's names and versions, round trips through both reads, the conversions of older
// stored versions, the binary write's environment-mode exception, damaged data and the order
// in which references are remapped.
#include "Runtime/Rendering/LightingData/LightmapSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/LightingData/EnlightenSceneMappingTransfer.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Bytes count up from the seed, so MakeHash(20) holds 20 to 35. The sample uses seeds 1, 20, 40,
// 60 and 80, whose 16-byte runs do not overlap. Two hashes swapped or shifted in the stored form
// therefore show up as a difference.
Hash128 MakeHash(uint8_t seed)
{
    Hash128 hash;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&hash);
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i);
    return hash;
}

// Writes the same 16 values MakeHash puts in memory for that seed, one UInt8 at a time. The two
// loops must stay in step, or the expected bytes and the sample object describe different hashes.
void HashBytes(test::HandWrittenBytes& bytes, uint8_t seed)
{
    for (int i = 0; i < 16; ++i)
        bytes.UInt8(static_cast<uint8_t>(seed + i));
}

// The fixture holds one sample in three matching forms: FillSample sets it on an object,
// SampleBytes spells out its stored bytes and ExpectSample checks an object read back. A value
// changed in one of them has to be changed in the others that mention it.
class LightmapSettingsTransfer : public testing::Test
{
protected:
    // Everything the Make functions produced is registered with the engine and owned by the
    // fixture, so it is deleted here. References handed out to a test are dead after this point.
    void TearDown() override
    {
        for (Object* object : m_Objects)
            Object::Delete(object);
        m_Objects.clear();
    }

    // Produces a registered settings object without calling AwakeFromLoad, so a test sees what the
    // read itself did. The reference stays good when m_Objects grows, because the vector holds
    // pointers and not the objects.
    LightmapSettings& MakeSettings()
    {
        auto* object = static_cast<LightmapSettings*>(
            ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(object);
        return *object;
    }

    // Used where a reference needs an existing object to point at; the texture's contents play no
    // part.
    Texture2D& MakeTexture()
    {
        auto* object = static_cast<Texture2D*>(
            ProduceObject(&Texture2D::s_TypeRecord, &Texture2D::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(object);
        return *object;
    }

    // One of each mapping record (consistent indices), light probes 77, two lightmaps,
    // non-directional, GI settings away from their defaults, no shadow mask.
    static void FillSample(LightmapSettings& settings)
    {
        // The records refer to each other by index. Renderer 0 names system 0, system 0 covers one
        // renderer from index 0 and uses atlas 0, and the atlas and the terrain chunks start at
        // system 0. A read empties the mapping if a system's atlas index leaves its list, so new
        // records need valid indices too.
        EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
        EnlightenRendererInformation renderer;
        renderer.renderer = 41;
        // Four different values, so that components stored in the wrong order would not compare
        // equal.
        renderer.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.125f, 2.0f);
        renderer.systemId = 0;
        renderer.instanceHash = MakeHash(1);
        mapping.GetRenderers().push_back(renderer);
        EnlightenSystemInformation system;
        system.rendererIndex = 0;
        system.rendererSize = 1;
        system.atlasIndex = 0;
        system.atlasOffsetX = 3;
        system.atlasOffsetY = 4;
        system.inputSystemHash = MakeHash(20);
        system.radiositySystemHash = MakeHash(40);
        mapping.GetSystems().push_back(system);
        mapping.GetProbesets().push_back(MakeHash(60));
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = 256;
        atlas.atlasHash = MakeHash(80);
        atlas.firstSystemId = 0;
        mapping.GetSystemAtlases().push_back(atlas);
        EnlightenTerrainChunksInformation chunks;
        chunks.firstSystemId = 0;
        chunks.numChunksInX = 1;
        chunks.numChunksInY = 1;
        mapping.GetTerrainChunkRecords().push_back(chunks);
        // Has to follow the additions to the renderer list, since the lookup by renderer ID is
        // built from the entries present at this call.
        mapping.BuildRendererIndex();

        settings.SetLightProbesID(77);
        dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
        // Both entries start out default, and only three of their six texture references are set
        // below. The other three are stored as null references, which the byte form shows as
        // zeros.
        lightmaps.resize_initialized(2, LightmapData());
        lightmaps[0].m_Lightmap = PPtr<Texture2D>::FromInstanceID(11);
        lightmaps[0].m_DirLightmap = PPtr<Texture2D>::FromInstanceID(12);
        lightmaps[1].m_ShadowMask = PPtr<Texture2D>::FromInstanceID(13);
        settings.SetLightmaps(lightmaps);
        settings.SetLightmapsMode(kLightmapsModeNonDirectional);
        GISettings& gi = settings.GetWritableGISettings();
        gi.m_BounceScale = 2.0f;
        gi.m_IndirectOutputScale = 0.5f;
        gi.m_AlbedoBoost = 1.5f;
        gi.m_TemporalCoherenceThreshold = 0.25f;
        // Mode 1 survives the binary write only because baked lightmaps are turned on in the next
        // line. With them off the stored mode would be 0, and neither SampleBytes nor ExpectSample
        // would match.
        gi.m_EnvironmentLightingMode = 1;
        gi.m_EnableBakedLightmaps = true;
        gi.m_EnableRealtimeLightmaps = false;
        settings.SetUseShadowmask(false);
    }

    // By hand the sizes are 52 bytes for the renderers, 56 for the systems, 20 for the probe sets,
    // 28 for the atlases and 16 for the terrain chunks, 172 in all. The light probe reference
    // takes 12 more, which puts the lightmap count at offset 184, and the whole form is 289 bytes
    // long.
    static test::HandWrittenBytes SampleBytes()
    {
        test::HandWrittenBytes bytes;
        // Each list opens with its element count. Here that is one renderer: its reference (12
        // bytes), the four floats and the system index, followed by the instance hash.
        bytes.Int32(1).Reference(41, 0).Float(0.5f).Float(0.25f).Float(0.125f).Float(2.0f).Int32(0);
        HashBytes(bytes, 1);
        // The lists in this sample already end on a multiple of four, so these alignments add no
        // bytes. They still mark where the stored form aligns, which matters once an element has
        // another size.
        bytes.Align();
        bytes.Int32(1).UInt32(0).UInt32(1).Int32(0).Int32(3).Int32(4);
        HashBytes(bytes, 20);
        HashBytes(bytes, 40);
        bytes.Align();
        bytes.Int32(1);
        HashBytes(bytes, 60);
        bytes.Align();
        bytes.Int32(1).Int32(256);
        HashBytes(bytes, 80);
        bytes.Int32(0).Align();
        bytes.Int32(1).Int32(0).Int32(1).Int32(1).Align();
        bytes.Reference(77, 0);
        // Two lightmaps of three references each, in the order lightmap, directional lightmap,
        // shadow mask. The first reads 11, 12, 0 and the second 0, 0, 13.
        bytes.Int32(2).Reference(11, 0).Reference(12, 0).Reference(0, 0).Reference(0, 0).Reference(0, 0).Reference(13, 0).Align();
        bytes.Int32(0).Align();
        // Four floats, the unsigned mode and two flags come to 22 bytes, and the alignment pads
        // them to 24. This is the one place in the sample where padding is really written.
        bytes.Float(2.0f).Float(0.5f).Float(1.5f).Float(0.25f).UInt32(1).UInt8(1).UInt8(0).Align();
        // The shadow-mask flag is the last byte, with no alignment after it, so the total length
        // is not a multiple of four.
        bytes.UInt8(0);
        return bytes;
    }

    // An ASSERT in this helper leaves only the helper, not the calling test. The size checks use
    // it because the lines after them index into the lists.
    static void ExpectSample(const LightmapSettings& read)
    {
        const EnlightenSceneMapping& mapping = read.GetEnlightenSceneMapping();
        ASSERT_EQ(mapping.GetRenderers().size(), 1u);
        EXPECT_EQ(mapping.GetRenderers()[0].renderer, 41);
        EXPECT_EQ(mapping.GetRenderers()[0].dynamicLightmapSTInSystem, Vector4f(0.5f, 0.25f, 0.125f, 2.0f));
        EXPECT_EQ(mapping.GetRenderers()[0].instanceHash, MakeHash(1));
        ASSERT_EQ(mapping.GetSystems().size(), 1u);
        EXPECT_EQ(mapping.GetSystems()[0].atlasOffsetY, 4);
        EXPECT_EQ(mapping.GetSystems()[0].radiositySystemHash, MakeHash(40));
        ASSERT_EQ(mapping.GetSystemAtlases().size(), 1u);
        EXPECT_EQ(mapping.GetSystemAtlases()[0].atlasSize, 256);
        EXPECT_EQ(mapping.GetTerrainChunkRecords().size(), 1u);
        EXPECT_TRUE(mapping.GetSceneRanges().empty()) << "ranges come from scene loads";
        // Nothing in the tests calls BuildRendererIndex on the object that was read, so a hit here
        // means the read built the lookup.
        EXPECT_NE(mapping.FindRendererInformation(41), nullptr) << "the lookup is rebuilt";
        EXPECT_EQ(read.GetLightProbesID(), 77);
        ASSERT_EQ(read.GetLightmaps().size(), 2u);
        EXPECT_EQ(read.GetLightmaps()[0].m_DirLightmap.GetInstanceID(), 12);
        EXPECT_EQ(read.GetLightmaps()[1].m_ShadowMask.GetInstanceID(), 13);
        EXPECT_EQ(read.GetLightmapsMode(), kLightmapsModeNonDirectional);
        const GISettings& gi = read.GetSharedData().GetGISettings();
        EXPECT_EQ(gi.m_BounceScale, 2.0f);
        EXPECT_EQ(gi.m_TemporalCoherenceThreshold, 0.25f);
        EXPECT_EQ(gi.m_EnvironmentLightingMode, 1u);
        EXPECT_FALSE(gi.m_EnableRealtimeLightmaps);
        EXPECT_FALSE(read.GetUseShadowmask());
    }

    std::vector<Object*> m_Objects;
};

TEST_F(LightmapSettingsTransfer, TheBinaryFormIsTheFieldTableInOrder)
{
    LightmapSettings& settings = MakeSettings();
    FillSample(settings);
    const test::HandWrittenBytes expected = SampleBytes();
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(settings);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());

    LightmapSettings& read = MakeSettings();
    // The read is fed the handwritten bytes rather than the written ones, so a mistake made alike
    // in writing and reading cannot cancel out. The returned count must equal the full length,
    // which shows that no byte was left over.
    EXPECT_EQ(test::ReadObjectBytes(expected.ToArray(), read), expected.Size());
    ExpectSample(read);
}

TEST_F(LightmapSettingsTransfer, TheTolerantReadOfTheCurrentTreeGivesTheSameObject)
{
    LightmapSettings& settings = MakeSettings();
    FillSample(settings);
    TypeTree tree;
    test::BuildObjectTypeTree(settings, tree);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(settings);
    LightmapSettings& read = MakeSettings();
    // The tree comes from the same layout that wrote the bytes, so no conversion is due. A result
    // with all bits set is the failure this check rules out.
    EXPECT_NE(test::ReadObjectWithStoredTree(tree, written, read), ~uint64_t(0));
    ExpectSample(read);
    // Writing the object again covers the fields ExpectSample does not look at, such as
    // atlasOffsetX, m_AlbedoBoost and the atlas hash.
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(read);
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), std::vector<uint8_t>(written.begin(), written.end()));
}

// The child of the node with the name, or an invalid cursor.
TypeTreeCursor Child(const TypeTreeCursor& node, const char* name)
{
    // Only direct children are compared, and the first match wins. A list element is therefore
    // reached in steps: the list's own node, then "Array", then "data".
    for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
    {
        if (std::strcmp(child.FieldName(), name) == 0)
            return child;
    }
    return TypeTreeCursor();
}

TEST_F(LightmapSettingsTransfer, TheTypeTreeNamesTheStoredTypesAndVersions)
{
    LightmapSettings& settings = MakeSettings();
    TypeTree tree;
    test::BuildObjectTypeTree(settings, tree);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ(root.TypeName(), "LightmapSettings");
    EXPECT_EQ(root.Node().version, 11);
    std::vector<std::string> fields;
    // The walk follows the stored order, so the comparison fails for a moved field as well as for
    // a renamed or retyped one.
    for (TypeTreeCursor child = root.FirstChild(); child.IsValid(); child = child.NextSibling())
        fields.push_back(std::string(child.FieldName()) + ":" + child.TypeName());
    EXPECT_EQ(fields,
              (std::vector<std::string>{"m_EnlightenSceneMapping:EnlightenSceneMapping", "m_LightProbes:PPtr<LightProbes>",
                                        "m_Lightmaps:vector", "m_LightmapsMode:int", "m_GISettings:GISettings", "m_UseShadowmask:bool"}));
    constexpr uint32_t kAlign = 0x4000;
    // The alignment is recorded as a bit in the node's flags, on the same three fields after which
    // SampleBytes calls Align. A tolerant read depends on the tree for such padding.
    EXPECT_NE(Child(root, "m_Lightmaps").Node().metaFlags & kAlign, 0u);
    EXPECT_NE(Child(root, "m_LightmapsMode").Node().metaFlags & kAlign, 0u);
    EXPECT_NE(Child(root, "m_GISettings").Node().metaFlags & kAlign, 0u);
    EXPECT_EQ(Child(root, "m_LightmapsMode").Node().byteSize, 4);
    EXPECT_EQ(Child(root, "m_UseShadowmask").Node().byteSize, 1);
    const TypeTreeCursor gi = Child(root, "m_GISettings");
    EXPECT_EQ(gi.Node().version, 2);
    EXPECT_STREQ(Child(gi, "m_EnvironmentLightingMode").TypeName(), "unsigned int");
    const TypeTreeCursor data = Child(Child(Child(root, "m_Lightmaps"), "Array"), "data");
    EXPECT_STREQ(data.TypeName(), "LightmapData");
    EXPECT_EQ(data.Node().version, 2);
    EXPECT_STREQ(Child(data, "m_ShadowMask").TypeName(), "PPtr<Texture2D>");
    const TypeTreeCursor mapping = Child(root, "m_EnlightenSceneMapping");
    const TypeTreeCursor system = Child(Child(Child(mapping, "m_Systems"), "Array"), "data");
    EXPECT_STREQ(system.TypeName(), "EnlightenSystemInformation");
    const TypeTreeCursor hash = Child(system, "inputSystemHash");
    EXPECT_STREQ(hash.TypeName(), "Hash128");
    EXPECT_STREQ(Child(hash, "bytes[0]").TypeName(), "UInt8");
    // The hash appears as sixteen separate byte fields, numbered 0 to 15, and not as an array with
    // a count. That is why the binary form has no length in front of a hash.
    EXPECT_TRUE(Child(hash, "bytes[15]").IsValid());
    EXPECT_STREQ(Child(Child(Child(Child(mapping, "m_Renderers"), "Array"), "data"), "renderer").TypeName(), "PPtr<Object>");
}

TEST_F(LightmapSettingsTransfer, TheBinaryWriteStoresEnvironmentModeZeroWhenBakedLightmapsAreOff)
{
    const struct
    {
        uint32_t mode;
        bool baked;
        // Only mode 1 with baked lightmaps off is replaced, by 0. Mode 2 is stored as it is even
        // with baked lightmaps off, so the exception must not be widened to every nonzero mode.
        uint32_t stored;
    } cases[] = {{1, false, 0}, {1, true, 1}, {0, false, 0}, {2, false, 2}};
    for (const auto& c : cases)
    {
        LightmapSettings& settings = MakeSettings();
        settings.GetWritableGISettings().m_EnvironmentLightingMode = c.mode;
        settings.GetWritableGISettings().m_EnableBakedLightmaps = c.baked;
        const dynamic_array<uint8_t> written = test::WriteObjectBytes(settings);
        LightmapSettings& read = MakeSettings();
        // The stored value is observed by reading the bytes back into a fresh object, while the
        // object that was written must still hold the mode it was given.
        test::ReadObjectBytes(written, read);
        EXPECT_EQ(read.GetSharedData().GetGISettings().m_EnvironmentLightingMode, c.stored) << c.mode << " " << c.baked;
        EXPECT_EQ(settings.GetSharedData().GetGISettings().m_EnvironmentLightingMode, c.mode) << "memory unchanged";
    }
}

// Older stored layouts, written by their own routine.
struct OldGISettings
{
    // The name has to equal the current type's name, because the tree built from this layout
    // stands for stored data of that type.
    static constexpr const char* kTypeName = "GISettings";
    int32_t version = 2;
    bool storeDynamicEnv = false;
    bool dynamicEnv = true;
    uint32_t environmentMode = 0;
    // All version cases expect 3.0 back, which shows that the GI settings were still found and
    // read while the fields around them were being converted.
    float bounceScale = 3.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(bounceScale, "m_BounceScale");
        // The mode exists from version 2 on. A version 1 layout leaves it out, so the read has to
        // obtain the mode in another way.
        if (version >= 2)
            transfer.Transfer(environmentMode, "m_EnvironmentLightingMode");
        // Kept apart from the version so that a test can also describe old data that lacks the
        // flag.
        if (storeDynamicEnv)
            transfer.Transfer(dynamicEnv, "m_DynamicEnv");
        transfer.Align();
    }
};

struct OldLightmapData
{
    static constexpr const char* kTypeName = "LightmapData";
    // One element describes them all: the stored version is the default one.
    int32_t version = 1;
    PPtr<Texture2D> lightmap;
    PPtr<Texture2D> indirect;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(lightmap, "m_Lightmap");
        // The indirect texture belongs to version 1 only, and with the default version it is part
        // of each element's layout.
        if (version <= 1)
            transfer.Transfer(indirect, "m_IndirectLightmap");
    }
};

// Holds only the fields the conversions touch. The scene mapping and the light probes are absent
// from the stored tree, so each of these reads also has to cope with missing fields.
struct OldLightmapSettingsLayout
{
    int32_t version = 11;
    dynamic_array<OldLightmapData> lightmaps{kMemTempAlloc};
    int32_t mode = 1;
    OldGISettings gi;
    bool storeShadowMaskMode = false;
    int32_t shadowMaskMode = 0;
    bool storeOldUseShadowMask = false;
    bool oldUseShadowMask = true;
    bool storeUseShadowmask = false;
    bool useShadowmask = true;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes first, as the condition for the conversions. The store flags decide
        // separately which fields exist, so a case can combine a version with any set of fields.
        transfer.SetVersion(version);
        transfer.Transfer(lightmaps, "m_Lightmaps");
        transfer.Align();
        transfer.Transfer(mode, "m_LightmapsMode");
        transfer.Align();
        transfer.Transfer(gi, "m_GISettings");
        transfer.Align();
        if (storeShadowMaskMode)
            transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
        // The old and the new name differ only in one capital letter, m_UseShadowMask against
        // m_UseShadowmask. They are separate fields to the read, and both can be stored at once.
        if (storeOldUseShadowMask)
            transfer.Transfer(oldUseShadowMask, "m_UseShadowMask");
        if (storeUseShadowmask)
            transfer.Transfer(useShadowmask, "m_UseShadowmask");
        transfer.Align();
    }
};

TEST_F(LightmapSettingsTransfer, OlderVersionsAreBroughtUpToDate)
{
    struct Case
    {
        const char* what;
        OldLightmapSettingsLayout layout;
        bool shadowmaskBefore;
        bool shadowmask;
        int32_t mode;
    };
    std::vector<Case> cases;
    // Each case starts from a fresh layout with default values, so the callback names only what
    // differs: version 11, mode 1 and no shadow-mask field unless it says otherwise.
    auto add = [&](const char* what, bool before, bool after, int32_t mode, auto&& edit) {
        Case c{what, OldLightmapSettingsLayout(), before, after, mode};
        edit(c.layout);
        cases.push_back(std::move(c));
    };
    // The object starts with the flag off, so only the conversion of mode 2 can turn it on. The
    // next two cases start with it on and must end with it off.
    add("v9 shadow mask mode 2", false, true, 1,
        [](OldLightmapSettingsLayout& l) { l.version = 9, l.storeShadowMaskMode = true, l.shadowMaskMode = 2; });
    add("v9 shadow mask mode 0", true, false, 1,
        [](OldLightmapSettingsLayout& l) { l.version = 9, l.storeShadowMaskMode = true, l.shadowMaskMode = 0; });
    // With no mode stored at version 9 the flag becomes false; the object's earlier value of true
    // is not kept.
    add("v9 without a shadow mask mode", true, false, 1, [](OldLightmapSettingsLayout& l) { l.version = 9; });
    // The two names disagree, and at version 10 the old one decides: old false with new true gives
    // false.
    add("v10 old name false beats the new name", true, false, 1, [](OldLightmapSettingsLayout& l) {
        l.version = 10, l.storeOldUseShadowMask = true, l.oldUseShadowMask = false, l.storeUseShadowmask = true, l.useShadowmask = true;
    });
    add("v10 without the old name keeps the new one", true, false, 1,
        [](OldLightmapSettingsLayout& l) { l.version = 10, l.storeUseShadowmask = true, l.useShadowmask = false; });
    // The same disagreement as in the version 10 case, but at version 11 the new name's true must
    // stand.
    add("v11 ignores the old name", true, true, 1, [](OldLightmapSettingsLayout& l) {
        l.storeOldUseShadowMask = true, l.oldUseShadowMask = false, l.storeUseShadowmask = true, l.useShadowmask = true;
    });
    // Both flags are stored as true, so the case is about the lightmaps mode alone: a stored 2
    // becomes 1 at version 8, while the version 11 case after it keeps its 2.
    add("v8 mode 2", true, true, 1,
        [](OldLightmapSettingsLayout& l) { l.version = 8, l.mode = 2, l.storeUseShadowmask = true, l.storeOldUseShadowMask = true; });
    add("v11 mode 2 stays", true, true, 2, [](OldLightmapSettingsLayout& l) { l.mode = 2, l.storeUseShadowmask = true; });
    // A stored 0 turns into 1 at version 3, although 0 is a valid mode in the current form, where
    // it means non-directional. The conversion must therefore depend on the version and not on the
    // value.
    add("v3 non-directional", true, true, 1,
        [](OldLightmapSettingsLayout& l) { l.version = 3, l.mode = 0, l.storeShadowMaskMode = true, l.shadowMaskMode = 1; });
    for (Case& c : cases)
    {
        test::StoredLayoutImage<OldLightmapSettingsLayout> image(c.layout, "LightmapSettings");
        LightmapSettings& read = MakeSettings();
        // Set before the read, so that a flag the read leaves alone can be told from one it sets.
        read.SetUseShadowmask(c.shadowmaskBefore);
        ASSERT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, read), ~uint64_t(0)) << c.what;
        EXPECT_EQ(read.GetUseShadowmask(), c.shadowmask) << c.what;
        EXPECT_EQ(read.GetLightmapsMode(), c.mode) << c.what;
        EXPECT_EQ(read.GetSharedData().GetGISettings().m_BounceScale, 3.0f) << c.what;
    }
}

TEST_F(LightmapSettingsTransfer, VersionOneTurnsRealtimeLightmapsOff)
{
    OldLightmapSettingsLayout layout;
    layout.version = 1;
    test::StoredLayoutImage<OldLightmapSettingsLayout> image(layout, "LightmapSettings");
    LightmapSettings& read = MakeSettings();
    // The layout stores neither lightmap flag. Starting with baked lightmaps off means the true
    // expected below has to come from the version 1 conversion.
    read.GetWritableGISettings().m_EnableBakedLightmaps = false;
    test::ReadObjectWithStoredTree(image.tree, image.bytes, read);
    EXPECT_TRUE(read.GetSharedData().GetGISettings().m_EnableBakedLightmaps);
    EXPECT_FALSE(read.GetSharedData().GetGISettings().m_EnableRealtimeLightmaps);
}

TEST_F(LightmapSettingsTransfer, OldGISettingsTakeTheEnvironmentModeFromDynamicEnv)
{
    const struct
    {
        bool store;
        bool dynamicEnv;
        // The flag is inverted: a stored false gives mode 1 and a stored true gives mode 0.
        // Without the stored flag the mode is 0, as for true.
        uint32_t expected;
    } cases[] = {{true, false, 1}, {true, true, 0}, {false, false, 0}};
    for (const auto& c : cases)
    {
        OldLightmapSettingsLayout layout;
        // Only the nested GI settings are old here; the outer layout stays at version 11. Each
        // type's conversion goes by its own stored version.
        layout.gi.version = 1;
        layout.gi.storeDynamicEnv = c.store;
        layout.gi.dynamicEnv = c.dynamicEnv;
        test::StoredLayoutImage<OldLightmapSettingsLayout> image(layout, "LightmapSettings");
        LightmapSettings& read = MakeSettings();
        // Starts at 1 so that the two cases expecting 0 prove that the read assigns the mode and
        // does not just leave it as it was.
        read.GetWritableGISettings().m_EnvironmentLightingMode = 1;
        test::ReadObjectWithStoredTree(image.tree, image.bytes, read);
        EXPECT_EQ(read.GetSharedData().GetGISettings().m_EnvironmentLightingMode, c.expected) << c.store << c.dynamicEnv;
    }
}

TEST_F(LightmapSettingsTransfer, AnOldLightmapsIndirectTextureBecomesItsDirectionalOne)
{
    OldLightmapSettingsLayout layout;
    // This element is filled in completely before the second one is added, because growing the
    // array may move its elements and leave this reference dangling.
    OldLightmapData& old = layout.lightmaps.emplace_back();
    old.lightmap = PPtr<Texture2D>::FromInstanceID(31);
    old.indirect = PPtr<Texture2D>::FromInstanceID(32);
    OldLightmapData& current = layout.lightmaps.emplace_back();
    current.lightmap = PPtr<Texture2D>::FromInstanceID(33);
    test::StoredLayoutImage<OldLightmapSettingsLayout> image(layout, "LightmapSettings");
    LightmapSettings& read = MakeSettings();
    test::ReadObjectWithStoredTree(image.tree, image.bytes, read);
    ASSERT_EQ(read.GetLightmaps().size(), 2u);
    EXPECT_EQ(read.GetLightmaps()[0].m_Lightmap.GetInstanceID(), 31);
    EXPECT_EQ(read.GetLightmaps()[0].m_DirLightmap.GetInstanceID(), 32);
    EXPECT_EQ(read.GetLightmaps()[1].m_DirLightmap.GetInstanceID(), 0);
    EXPECT_EQ(read.GetSharedData().GetBakedTextures().size(), 0u) << "the table is rebuilt on awake, not by the read";
    // The baked texture table depends on this call: it is empty straight after the read and has
    // one entry per lightmap afterwards.
    read.AwakeFromLoad(kAwakeModeDefault);
    EXPECT_EQ(read.GetSharedData().GetBakedTextures().size(), 2u);
}

TEST_F(LightmapSettingsTransfer, AListPastTheBytesLeftLeavesTheSettingsEmpty)
{
    LightmapSettings& settings = MakeSettings();
    FillSample(settings);
    dynamic_array<uint8_t> bytes = test::WriteObjectBytes(settings);
    // After the lightmap count: six references, the mode, the GI settings padded to 24 bytes
    // and the shadow-mask flag.
    const size_t countAt = bytes.size() - (4 + 6 * 12 + 4 + 24 + 1);
    ASSERT_EQ(bytes[countAt], 2u) << "the lightmap count";
    // The count is little-endian, so 0x03E8 is stored as E8 03. At 36 bytes an entry it would need
    // 36000 bytes, while only 101 follow the count.
    bytes[countAt] = 0xE8;
    bytes[countAt + 1] = 0x03; // 1000 entries
    LightmapSettings& read = MakeSettings();
    test::LogCapture log;
    test::ReadObjectBytes(bytes, read);
    EXPECT_TRUE(read.GetLightmaps().empty());
    // The mapping lies ahead of the bad count and had valid bytes, yet it is dropped too. The
    // settings are either read whole or left empty.
    EXPECT_TRUE(read.GetEnlightenSceneMapping().IsEmpty());
    EXPECT_EQ(read.GetLightProbesID(), 0);
    EXPECT_TRUE(log.Contains("lightmap settings are left empty"));
}

TEST_F(LightmapSettingsTransfer, AMappingIndexOutsideItsListEmptiesTheMapping)
{
    LightmapSettings& settings = MakeSettings();
    FillSample(settings);
    // The sample has a single atlas, so 5 is out of range. The write stores the index as it
    // stands, and it is the read that rejects it.
    settings.GetEnlightenSceneMapping().GetSystems()[0].atlasIndex = 5;
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(settings);
    LightmapSettings& read = MakeSettings();
    test::LogCapture log;
    test::ReadObjectBytes(bytes, read);
    EXPECT_TRUE(read.GetEnlightenSceneMapping().IsEmpty());
    EXPECT_EQ(read.GetLightmaps().size(), 2u) << "the rest of the settings is sound";
    EXPECT_TRUE(log.Contains("a system names an atlas that does not exist"));
}

TEST_F(LightmapSettingsTransfer, RemappingVisitsRenderersThenProbesThenLightmaps)
{
    LightmapSettings& settings = MakeSettings();
    FillSample(settings);
    // The targets exist, so that the written-back references resolve.
    const InstanceID renderer = MakeTexture().GetInstanceID();
    // The light probe reference is typed, so its target has to be a LightProbes object. The
    // renderer reference is a PPtr<Object>, for which a texture will do.
    Object* probeSet = ProduceObject(&LightProbes::s_TypeRecord, &LightProbes::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister);
    m_Objects.push_back(probeSet);
    const InstanceID probes = probeSet->GetInstanceID();
    const InstanceID mask = MakeTexture().GetInstanceID();
    // The pass without write-back must run first. It leaves the references as they were, so the
    // second pass meets the same IDs; the other way round it would visit the remapped ones.
    for (bool apply : {false, true})
    {
        // Holding a reference makes the data shared, which is what forces a copy when the remap
        // writes. It also keeps the old block alive, so its address cannot be reused before the
        // comparison below.
        SharedLightmapSettingsData* held = settings.AcquireSharedData();
        test::RecordingRemap remapper;
        remapper.mapping = {{41, renderer}, {77, probes}, {13, mask}};
        PPtrRemapTransfer remap(kTransferOptionNone, remapper, apply);
        settings.VirtualTransfer(remap);
        std::vector<InstanceID> visited;
        for (const auto& visit : remapper.visits)
            visited.push_back(visit.first);
        // Null references are visited as well: the first lightmap gives 11, 12, 0 and the second
        // 0, 0, 13.
        EXPECT_EQ(visited, (std::vector<InstanceID>{41, 77, 11, 12, 0, 0, 0, 13})) << apply;
        EXPECT_EQ(settings.GetLightmaps()[1].m_ShadowMask.GetInstanceID(), apply ? mask : 13) << apply;
        EXPECT_EQ(settings.GetLightProbesID(), apply ? probes : 77) << apply;
        EXPECT_EQ(settings.GetEnlightenSceneMapping().GetRenderers()[0].renderer, apply ? renderer : 41) << apply;
        EXPECT_EQ(&settings.GetSharedData() != held, apply) << "a remap that writes back makes the shared data unique";
        // Balances the acquire, and has to come after the comparison with the held pointer.
        held->Release();
    }
}

TEST(EnlightenSceneMappingCopy, CopiesEveryListAndNothingOntoItself)
{
    EnlightenSceneMapping mapping(kMemTempAlloc);
    EnlightenRendererInformation first;
    first.renderer = 9;
    first.systemId = 0;
    // Shares the renderer ID 9 with the first entry but has another scale and offset, so the
    // lookup has to choose between two entries.
    EnlightenRendererInformation twin = first;
    twin.dynamicLightmapSTInSystem = Vector4f(2.0f, 2.0f, 0.0f, 0.0f);
    mapping.GetRenderers().push_back(first);
    mapping.GetRenderers().push_back(twin);
    EnlightenSystemInformation system;
    system.rendererSize = 2;
    mapping.GetSystems().push_back(system);
    mapping.GetSystemAtlases().push_back(EnlightenSystemAtlasInformation());
    mapping.BuildRendererIndex();
    mapping.SetSingleSceneRange(5);
    ASSERT_NE(mapping.FindRendererInformation(9), nullptr);
    EXPECT_EQ(mapping.FindRendererInformation(9), &mapping.GetRenderers()[0]) << "the first entry of an ID wins";

    // Copying onto itself must change nothing. A copy that cleared the target before reading the
    // source would lose both lists here.
    mapping.CopyFrom(mapping);
    EXPECT_EQ(mapping.GetRenderers().size(), 2u);
    EXPECT_EQ(mapping.GetSceneRanges().size(), 1u);

    EnlightenSceneMapping copy(kMemTempAlloc);
    copy.CopyFrom(mapping);
    EXPECT_EQ(copy.GetRenderers().size(), 2u);
    // Scene ranges are carried by a copy, although they are not part of the stored form and are
    // empty after a read.
    EXPECT_EQ(copy.GetSceneRanges().size(), 1u);
    // The comparison is by address. A lookup copied as it was would return an entry of the source
    // mapping and dangle once that mapping is gone.
    EXPECT_EQ(copy.FindRendererInformation(9), &copy.GetRenderers()[0]) << "the lookup points into the copy";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
