// The stored layout of the quality settings: the plain binary layout against bytes written
// out by hand, the type tree node by node, and the tolerant read of older layouts, each made
// by a small struct that writes that layout the way the engine of its time did.
#include "Runtime/Settings/QualitySettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Works on managers outside the manager slot, since the tests here write and read objects
// directly. Several can exist at once, typically one that writes and one that reads.
class QualitySettingsTransferTest : public testing::Test
{
protected:
    void SetUp() override { m_Quality = Make(); }
    void TearDown() override
    {
        // The list includes m_Quality, which came from Make too, so deleting that pointer
        // separately would delete it twice.
        for (QualitySettings* made : m_Made)
            Object::Delete(made);
    }

    // The new manager goes into m_Made, and TearDown deletes it; a test must not delete it itself.
    // It has not been reset, so a test that needs default levels calls Reset on it.
    QualitySettings* Make()
    {
        QualitySettings* quality = static_cast<QualitySettings*>(ProduceObject(
            QualitySettings::GetStaticTypeRecord(), QualitySettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Made.push_back(quality);
        return quality;
    }

    QualitySettings* m_Quality = nullptr;
    std::vector<QualitySettings*> m_Made;
};

// Little-endian values appended one by one, as the layout table lists them.
struct Bytes
{
    std::vector<uint8_t> data;
    // Copies the value's own memory, so the result is little-endian on a little-endian host.
    // Nothing is aligned or padded here: a test that needs padding appends the zero bytes itself.
    void Int(int32_t value) { Raw(&value, 4); }
    void Float(float value) { Raw(&value, 4); }
    void Byte(uint8_t value) { data.push_back(value); }
    void Raw(const void* bytes, size_t count)
    {
        const uint8_t* in = static_cast<const uint8_t*>(bytes);
        data.insert(data.end(), in, in + count);
    }
};

TEST_F(QualitySettingsTransferTest, BinaryLayoutByteForByte)
{
    m_Quality->Reset();
    m_Quality->SetStrippedMaximumLODLevel(2);
    dynamic_array<QualitySetting>& levels = m_Quality->GetLevelsForWriting();
    // Removes the first five levels straight from the list, so the index is still 5 until
    // CheckConsistency runs before the write.
    levels.erase(levels.begin(), levels.begin() + 5);
    ASSERT_STREQ(levels[0].name.c_str(), "Ultra");
    // 3 is not the default for this level and differs from the fields around it, so a vertical
    // sync count stored in another place would show.
    levels[0].vSyncCount = 3;
    levels[0].softVegetation = 2; // a stored byte, not normalised

    // Built by hand and not with the engine's writer, so that a change of the layout on the
    // writing side cannot change the expectation along with it.
    Bytes expected;
    expected.Int(0); // m_CurrentQuality: 5 clamped to the one level
    expected.Int(1); // level count
    // "Ultra": length 5, the bytes, three zero bytes, then the 96 bytes of fields.
    expected.Int(5);
    // The length is stored without the padding. Five bytes need three more to reach 8, so the name
    // takes 4 + 8 = 12 bytes.
    expected.Raw("Ultra", 5);
    expected.Raw("\0\0\0", 3);
    expected.Int(4); // pixelLightCount
    expected.Int(2); // shadows
    expected.Int(2); // shadowResolution
    expected.Int(1); // shadowProjection
    expected.Int(4); // shadowCascades
    expected.Float(150.0f);
    expected.Float(3.0f);
    // This and the next three values are the split defaults written as fractions; they round to
    // the same floats that Reset stores.
    expected.Float(1.0f / 3.0f);
    expected.Float(1.0f / 15.0f);
    expected.Float(3.0f / 15.0f);
    expected.Float(7.0f / 15.0f);
    expected.Int(1);  // shadowmaskMode
    expected.Int(4);  // blendWeights
    expected.Int(0);  // textureQuality
    expected.Int(2);  // anisotropicTextures
    expected.Int(2);  // antiAliasing
    expected.Byte(1); // softParticles
    expected.Byte(2); // softVegetation
    expected.Byte(1); // realtimeReflectionProbes
    expected.Byte(1); // billboardsFaceCameraPosition
    // The four one-byte values before it fill exactly 4 bytes, so no padding comes between them
    // and this count.
    expected.Int(3);  // vSyncCount, after the booleans
    expected.Float(2.0f);
    expected.Int(0); // maximumLODLevel
    expected.Int(4096);
    expected.Int(2); // asyncUploadTimeSlice
    expected.Int(4); // asyncUploadBufferSize
    expected.Float(1.0f);
    expected.Int(2); // m_StrippedMaximumLODLevel
    // 8 bytes for the index and the level count, 4 + 8 for the name, 96 for the fields and 4 for
    // the stripped level make 120. A forgotten or doubled value above is caught here, before the
    // engine's output is looked at.
    ASSERT_EQ(expected.data.size(), 8u + (4 + 8 + 96) + 4);

    // Brings the index from 5 to 0, the value the expected bytes begin with. It has to run before
    // the write.
    m_Quality->CheckConsistency();
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*m_Quality);
    // Equal sizes are required first, because the comparison below reads that many bytes from both
    // buffers.
    ASSERT_EQ(written.size(), expected.data.size());
    EXPECT_EQ(std::memcmp(written.data(), expected.data.data(), written.size()), 0);

    // Read back into a manager of six levels: the list becomes exactly the stored one.
    QualitySettings* read = Make();
    // Starts with six levels, so levels left over behind the stored one would show in the count.
    read->Reset();
    dynamic_array<uint8_t> bytes;
    bytes.assign(expected.data.data(), expected.data.data() + expected.data.size());
    // The read must consume the whole buffer. Stopping early would mean that reading and writing
    // disagree about the layout.
    EXPECT_EQ(test::ReadObjectBytes(bytes, *read), bytes.size());
    ASSERT_EQ(read->GetLevelCount(), 1);
    EXPECT_STREQ(read->GetLevels()[0].name.c_str(), "Ultra");
    EXPECT_EQ(read->GetLevels()[0].softVegetation, 2);
    EXPECT_EQ(read->GetLevels()[0].vSyncCount, 3);
    EXPECT_EQ(read->GetLevels()[0].shadowCascade4Split.z, 7.0f / 15.0f);
    EXPECT_EQ(read->GetStrippedMaximumLODLevel(), 2);
    EXPECT_EQ(read->GetQualityLevel(), 0);
}

// Names of every length pad to a multiple of 4, so every level record is P + 96 bytes long.
TEST_F(QualitySettingsTransferTest, LevelRecordsArePaddedNamePlusNinetySixBytes)
{
    // The lengths run from 0 to 4 and then 9, so each remainder of a division by 4 occurs, and
    // with it each possible amount of padding.
    for (const char* name : {"", "A", "Ab", "Abc", "Abcd", "Very High"})
    {
        m_Quality->Reset();
        m_Quality->GetLevelsForWriting().resize(1);
        m_Quality->GetLevelsForWriting()[0].name = name;
        const size_t length = std::strlen(name);
        // The integer division rounds the length up to a multiple of 4, and the 4 in front is the
        // stored length. "Abc" and "Abcd" both take 8 bytes, while "Very High" with 9 characters
        // takes 16.
        const size_t padded = 4 + (length + 3) / 4 * 4;
        const dynamic_array<uint8_t> written = test::WriteObjectBytes(*m_Quality);
        EXPECT_EQ(written.size(), 8 + padded + 96 + 4) << name;
        // Starts behind the 8 header bytes, the 4 length bytes and the characters. For "A" it
        // visits bytes 13 to 15; for "Abcd" it has nothing to visit.
        for (size_t i = 8 + 4 + length; i < 8 + padded; ++i)
            EXPECT_EQ(written[i], 0) << name << " padding byte " << i;
    }
}

TEST_F(QualitySettingsTransferTest, TypeTreeDescribesTheStoredLayout)
{
    TypeTree tree;
    test::BuildObjectTypeTree(*m_Quality, tree);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ(root.FieldName(), "Base");
    EXPECT_STREQ(root.TypeName(), "QualitySettings");
    // The manager and the level record have separate version numbers, 5 here and 2 further down.
    // The older layouts below vary them independently.
    EXPECT_EQ(root.Node().version, 5);
    ASSERT_EQ(root.ChildCount(), 3);

    const TypeTreeCursor current = root.FirstChild();
    EXPECT_STREQ(current.FieldName(), "m_CurrentQuality");
    EXPECT_STREQ(current.TypeName(), "int");
    EXPECT_EQ(current.Node().byteSize, 4);
    const TypeTreeCursor list = current.NextSibling();
    EXPECT_STREQ(list.FieldName(), "m_QualitySettings");
    EXPECT_STREQ(list.TypeName(), "vector");
    // A size of -1 marks a node whose stored size depends on its content, as for this list and for
    // the name string.
    EXPECT_EQ(list.Node().byteSize, -1);
    const TypeTreeCursor array = list.FirstChild();
    EXPECT_STREQ(array.FieldName(), "Array");
    EXPECT_EQ(array.Node().isArray, 1);
    EXPECT_EQ(array.Node().metaFlags & kMetaFlagAlignBytes, kMetaFlagAlignBytes);
    EXPECT_STREQ(array.FirstChild().FieldName(), "size");
    const TypeTreeCursor stripped = list.NextSibling();
    EXPECT_STREQ(stripped.FieldName(), "m_StrippedMaximumLODLevel");
    EXPECT_STREQ(stripped.TypeName(), "int");

    // Goes to the element node, which describes one level. The tree holds it once, however many
    // levels the manager has.
    const TypeTreeCursor level = list.ArrayData();
    EXPECT_STREQ(level.FieldName(), "data");
    EXPECT_STREQ(level.TypeName(), "QualitySetting");
    EXPECT_EQ(level.Node().version, 2);
    // One row for each child of the level node. The size is that of the stored value without
    // padding.
    struct Field
    {
        const char* name;
        const char* type;
        int32_t size;
        TransferMetaFlags flags; // those the node must carry
    };
    // The rows stand in stored order, so vSyncCount comes after the four booleans. Moving a row
    // without changing the stored layout makes this test fail.
    const Field fields[] = {
        {"name", "string", -1, kMetaFlagNone},
        {"pixelLightCount", "int", 4, kMetaFlagNone},
        {"shadows", "int", 4, kMetaFlagNone},
        {"shadowResolution", "int", 4, kMetaFlagNone},
        {"shadowProjection", "int", 4, kMetaFlagNone},
        {"shadowCascades", "int", 4, kMetaFlagNone},
        {"shadowDistance", "float", 4, kMetaFlagNone},
        {"shadowNearPlaneOffset", "float", 4, kMetaFlagNone},
        {"shadowCascade2Split", "float", 4, kMetaFlagNone},
        {"shadowCascade4Split", "Vector3f", 12, kMetaFlagVectorField},
        {"shadowmaskMode", "int", 4, kMetaFlagNone},
        {"blendWeights", "int", 4, kMetaFlagNone},
        {"textureQuality", "int", 4, kMetaFlagNone},
        {"anisotropicTextures", "int", 4, kMetaFlagNone},
        {"antiAliasing", "int", 4, kMetaFlagNone},
        {"softParticles", "bool", 1, kMetaFlagNone},
        {"softVegetation", "bool", 1, kMetaFlagHiddenPart},
        {"realtimeReflectionProbes", "bool", 1, kMetaFlagNone},
        {"billboardsFaceCameraPosition", "bool", 1, kMetaFlagAlignBytes},
        {"vSyncCount", "int", 4, kMetaFlagNone},
        {"lodBias", "float", 4, kMetaFlagNone},
        {"maximumLODLevel", "int", 4, kMetaFlagNone},
        {"particleRaycastBudget", "int", 4, kMetaFlagNone},
        {"asyncUploadTimeSlice", "int", 4, kMetaFlagNone},
        {"asyncUploadBufferSize", "int", 4, kMetaFlagNone},
        {"resolutionScalingFixedDPIFactor", "float", 4, kMetaFlagAlignBytes},
    };
    // Checked before the walk below, which steps from sibling to sibling once per row and relies
    // on there being enough of them.
    ASSERT_EQ(level.ChildCount(), static_cast<int32_t>(std::size(fields)));
    TypeTreeCursor node = level.FirstChild();
    for (const Field& field : fields)
    {
        EXPECT_STREQ(node.FieldName(), field.name);
        EXPECT_STREQ(node.TypeName(), field.type) << field.name;
        EXPECT_EQ(node.Node().byteSize, field.size) << field.name;
        // Masked with the wanted flags, so a node may carry others as well. Alignment is the
        // exception and is ruled out separately where it is not listed.
        EXPECT_EQ(node.Node().metaFlags & field.flags, field.flags) << field.name;
        // Only the three marked fields align after themselves.
        if (field.flags != kMetaFlagAlignBytes)
        {
            // An alignment flag in the wrong place could shift what is stored after it, so its
            // absence is checked too.
            EXPECT_EQ(node.Node().metaFlags & kMetaFlagAlignBytes, 0u) << field.name;
        }
        node = node.NextSibling();
    }
    // The name's alignment sits on the array inside the string and not on the string node, which
    // is why the table lists no flag for the name.
    const TypeTreeCursor nameArray = level.FirstChild().FirstChild();
    EXPECT_STREQ(nameArray.FieldName(), "Array");
    EXPECT_EQ(nameArray.Node().metaFlags & (kMetaFlagHiddenPart | kMetaFlagAlignBytes), kMetaFlagHiddenPart | kMetaFlagAlignBytes);
    EXPECT_STREQ(level.FindByPath("shadowCascade4Split.z").TypeName(), "float");
}

// A stored list of zero levels reads as empty, which the consistency check turns into the one
// "High" level; a stored index past the list is clamped there too.
TEST_F(QualitySettingsTransferTest, LoadingRunsIntoTheConsistencyRules)
{
    // The three numbers are the index, a level count of zero and the stripped level: 12 bytes with
    // no level record between them.
    Bytes stored;
    stored.Int(9);
    stored.Int(0);
    stored.Int(0);
    dynamic_array<uint8_t> bytes;
    bytes.assign(stored.data.data(), stored.data.data() + stored.data.size());
    // Six levels are present before the read, so an empty result shows that the stored count
    // replaced them.
    m_Quality->Reset();
    EXPECT_EQ(test::ReadObjectBytes(bytes, *m_Quality), bytes.size());
    EXPECT_EQ(m_Quality->GetLevelCount(), 0);
    // Reading keeps the stored 9 as it is. Bringing it into range is left to CheckConsistency, so
    // the index may lie outside the list between the two steps.
    EXPECT_EQ(m_Quality->GetQualityLevel(), 9);
    m_Quality->CheckConsistency();
    ASSERT_EQ(m_Quality->GetLevelCount(), 1);
    EXPECT_STREQ(m_Quality->GetLevels()[0].name.c_str(), "High");
    EXPECT_EQ(m_Quality->GetQualityLevel(), 0);

    // The same through the tolerant read guided by the current tree.
    TypeTree tree;
    // The tree describes types and not contents, so it fits the stored bytes although this manager
    // now holds one level and they hold none.
    test::BuildObjectTypeTree(*m_Quality, tree);
    QualitySettings* tolerant = Make();
    tolerant->Reset();
    EXPECT_EQ(test::ReadObjectWithStoredTree(tree, bytes, *tolerant), bytes.size());
    EXPECT_EQ(tolerant->GetLevelCount(), 0);
    tolerant->CheckConsistency();
    EXPECT_EQ(tolerant->GetQualityLevel(), 0);
}

TEST_F(QualitySettingsTransferTest, TheTolerantReadOfTheCurrentLayoutMatchesTheBinaryRead)
{
    m_Quality->Reset();
    // Stores an index that differs from the 5 that Reset gives. The call also writes a preference,
    // which is deleted below so it does not outlast the test.
    m_Quality->SetQualityLevel(2, false);
    m_Quality->SetStrippedMaximumLODLevel(1);
    // A longer name and a byte other than 0 or 1 are values that a reader could drop or normalise
    // without disturbing the default levels.
    m_Quality->GetLevelsForWriting()[4].name = "Custom name";
    m_Quality->GetLevelsForWriting()[4].softParticles = 7;
    PlayerPrefs::DeleteAll();
    TypeTree tree;
    test::BuildObjectTypeTree(*m_Quality, tree);
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*m_Quality);
    // Not reset, so the levels found later can come from the read alone.
    QualitySettings* read = Make();
    EXPECT_EQ(test::ReadObjectWithStoredTree(tree, bytes, *read), bytes.size());
    EXPECT_EQ(test::WriteObjectBytes(*read).size(), bytes.size());
    // Writing the second manager again compares the whole stored content at once, without a check
    // for each field.
    EXPECT_EQ(std::memcmp(test::WriteObjectBytes(*read).data(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(read->GetLevels()[4].softParticles, 7);
}

// Older layouts, written by structs shaped as the engine of their time stored them.

// The tolerant read stops after the last field it asks for, which in an older layout need not
// be its last one: it must stay inside the stored bytes.
template<class Image>
bool ReadStored(const Image& image, QualitySettings& quality)
{
    // A result with all bits set counts as a failed read. Otherwise the number of bytes must not
    // exceed what was stored; reading fewer is accepted.
    const uint64_t consumed = test::ReadObjectWithStoredTree(image.tree, image.bytes, quality);
    return consumed != ~uint64_t(0) && consumed <= image.bytes.size();
}

// A level record of version 1 (a vertical-sync switch) or 2, without a name when asked.
struct StoredLevel
{
    // Stores just a few of the level's fields. What the reader finds missing has to come from its
    // own values, such as the default level's.
    static constexpr bool kTriviallyRelocatable = true;
    static const char* GetTypeString() { return "QualitySetting"; }

    // Chooses which of the two sync fields is stored, the switch for 1 and the count for other
    // values; the member not chosen never reaches the bytes.
    int version = 2;
    bool withName = true;
    String name;
    int32_t pixelLightCount = 0;
    int32_t shadowProjection = 1;
    int32_t antiAliasing = 0;
    bool syncToVBL = false;
    int32_t vSyncCount = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version is recorded for this one record, so levels of version 1 can stand inside a
        // manager of version 4.
        transfer.SetVersion(version);
        if (withName)
            transfer.Transfer(name, "name");
        transfer.Transfer(pixelLightCount, "pixelLightCount");
        transfer.Transfer(shadowProjection, "shadowProjection");
        transfer.Transfer(antiAliasing, "antiAliasing");
        if (version == 1)
            transfer.Transfer(syncToVBL, "syncToVBL");
        else
            transfer.Transfer(vSyncCount, "vSyncCount");
        // A version 1 record ends with a one-byte switch, so without this the next record would
        // not start at a multiple of 4.
        transfer.Align();
    }
};

// The manager of version 4: a list with the three default-level fields.
struct StoredQualitySettingsV4
{
    // Turned off, the field is absent from both the tree and the bytes, which is different from
    // storing a zero.
    bool withStandalone = true;
    int32_t current = 0;
    dynamic_array<StoredLevel> levels;
    int32_t standalone = 0;
    int32_t mobile = 0;
    int32_t editor = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of the transfers below is the stored order, and the strings are the names the
        // tolerant reader looks for. A changed name makes a field invisible to it.
        transfer.SetVersion(4);
        transfer.Transfer(current, "m_CurrentQuality");
        transfer.Transfer(levels, "m_QualitySettings");
        if (withStandalone)
            transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
        transfer.Transfer(mobile, "m_DefaultMobileQuality");
        transfer.Transfer(editor, "m_EditorQuality");
    }
};

// The managers of versions 3 and older: one field per level, by the level's old name.
struct StoredQualitySettingsV3
{
    int version = 3;
    // The pointers are used as field names when the layout is written, so they must still be valid
    // then; the tests pass string literals.
    std::vector<std::pair<const char*, StoredLevel>> levels;
    int32_t standalone = 0;
    int32_t editor = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        // Each level becomes a field of the manager itself, with no array around it and no stored
        // count.
        for (auto& [name, level] : levels)
            transfer.Transfer(level, name);
        transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
        transfer.Transfer(editor, "m_EditorQuality");
    }
};

// Gives a level of version 2 with its name stored; the remaining fields keep the values from the
// struct.
StoredLevel NamedLevel(const char* name, int32_t pixelLights)
{
    StoredLevel level;
    level.name = name;
    level.pixelLightCount = pixelLights;
    return level;
}

TEST_F(QualitySettingsTransferTest, Version4TakesTheStandaloneLevelAndRenamesSixLevels)
{
    struct Case
    {
        const char* what;
        size_t levelCount;
        bool withStandalone;
        int32_t expectedCurrent;
        bool renamed;
    };
    // With the field present, the standalone level 1 becomes current. Without it the result is 3,
    // which is none of the stored numbers, so it can only be the reader's own fallback. Renaming
    // depends on there being exactly the six levels: five keep what was stored.
    const Case cases[] = {
        {"six levels", 6, true, 1, true},
        {"no standalone field", 6, false, 3, true},
        {"five levels keep their names", 5, true, 1, false},
    };
    const char* kNewNames[] = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    for (const Case& c : cases)
    {
        StoredQualitySettingsV4 stored;
        stored.withStandalone = c.withStandalone;
        // The four numbers 0, 1, 2 and 4 all differ, so the resulting index tells which of them
        // was taken.
        stored.current = 0;
        stored.standalone = 1;
        stored.mobile = 2;
        stored.editor = 4;
        // Light counts start at 10, above the 0 to 4 of the default levels, so a default left in
        // place cannot pass for a stored value.
        for (size_t i = 0; i < c.levelCount; ++i)
            stored.levels.push_back(NamedLevel(("Old " + std::to_string(i)).c_str(), static_cast<int32_t>(i) + 10));
        test::StoredLayoutImage image(stored, "QualitySettings");
        QualitySettings* read = Make();
        // Gives the reader index 5 and six levels beforehand, so the case with five stored levels
        // also shows the list shrinking.
        read->Reset();
        EXPECT_TRUE(ReadStored(image, *read)) << c.what;
        ASSERT_EQ(read->GetLevelCount(), static_cast<int32_t>(c.levelCount)) << c.what;
        EXPECT_EQ(read->GetQualityLevel(), c.expectedCurrent) << c.what;
        for (size_t i = 0; i < c.levelCount; ++i)
        {
            const std::string expectedName = c.renamed ? kNewNames[i] : "Old " + std::to_string(i);
            EXPECT_EQ(std::string(read->GetLevels()[i].name.c_str()), expectedName) << c.what;
            EXPECT_EQ(read->GetLevels()[i].pixelLightCount, static_cast<int32_t>(i) + 10) << c.what;
        }
    }
}

TEST_F(QualitySettingsTransferTest, Version3ReadsTheSixNamedLevelsOverTheDefaults)
{
    StoredQualitySettingsV3 stored;
    StoredLevel good;
    // Without a stored name the level has to keep the one it has in the defaults.
    good.withName = false;
    // 7 lights and anti-aliasing 8 differ from the 2 and 0 of the default "High", so it is visible
    // which fields were taken from the stored record.
    good.pixelLightCount = 7;
    good.antiAliasing = 8;
    good.shadowProjection = 1;
    stored.levels = {{"Good", good}};
    stored.standalone = 2;
    stored.editor = 5;
    test::StoredLayoutImage image(stored, "QualitySettings");
    QualitySettings* read = Make();
    read->Reset();
    // Cuts the list to two, so the six levels expected after the read must be made by the read
    // itself.
    read->GetLevelsForWriting().resize(2);
    EXPECT_TRUE(ReadStored(image, *read));
    ASSERT_EQ(read->GetLevelCount(), 6);
    // The index comes from the standalone field with its 2, not from the editor field with its 5.
    EXPECT_EQ(read->GetQualityLevel(), 2);
    // Level 3 takes the stored "Good" values and keeps the name "High"; the others are the
    // default levels.
    EXPECT_STREQ(read->GetLevels()[3].name.c_str(), "High");
    EXPECT_EQ(read->GetLevels()[3].pixelLightCount, 7);
    EXPECT_EQ(read->GetLevels()[3].antiAliasing, 8);
    // The stored record has no shadow distance, so the 40 of the default "High" remains.
    EXPECT_EQ(read->GetLevels()[3].shadowDistance, 40.0f);
    EXPECT_EQ(read->GetLevels()[3].shadowProjection, 1);
    EXPECT_STREQ(read->GetLevels()[5].name.c_str(), "Ultra");
    EXPECT_EQ(read->GetLevels()[5].pixelLightCount, 4);

    // A stored "name" is taken.
    good.withName = true;
    good.name = "Good";
    // "Good" is stored before "Fastest" but ends at index 3 and the other at 0: levels are placed
    // by field name and not by stored position. The reader used here was not reset, so the levels
    // do not depend on that either.
    stored.levels = {{"Good", good}, {"Fastest", NamedLevel("Fastest", 1)}};
    test::StoredLayoutImage named(stored, "QualitySettings");
    QualitySettings* readNamed = Make();
    EXPECT_TRUE(ReadStored(named, *readNamed));
    EXPECT_STREQ(readNamed->GetLevels()[3].name.c_str(), "Good");
    EXPECT_STREQ(readNamed->GetLevels()[0].name.c_str(), "Fastest");
    EXPECT_EQ(readNamed->GetLevels()[0].pixelLightCount, 1);
}

TEST_F(QualitySettingsTransferTest, Version2SetsEveryLevelsShadowProjectionToZero)
{
    StoredQualitySettingsV3 stored;
    stored.version = 2;
    // The position in this array is the index at which the reader places the level, which the loop
    // at the end relies on.
    const char* oldNames[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    for (const char* name : oldNames)
    {
        StoredLevel level = NamedLevel(name, 3);
        // Stores the opposite of the expected result, so the zeros read later show that the stored
        // projection is overridden. In version 3 a stored 1 is kept.
        level.shadowProjection = 1;
        stored.levels.push_back({name, level});
    }
    test::StoredLayoutImage image(stored, "QualitySettings");
    QualitySettings* read = Make();
    EXPECT_TRUE(ReadStored(image, *read));
    ASSERT_EQ(read->GetLevelCount(), 6);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(read->GetLevels()[i].shadowProjection, 0) << i;
        // The names are stored in these records, so they stay the old ones; the renaming shown for
        // version 4 does not happen here.
        EXPECT_STREQ(read->GetLevels()[i].name.c_str(), oldNames[i]);
        EXPECT_EQ(read->GetLevels()[i].pixelLightCount, 3);
    }
}

TEST_F(QualitySettingsTransferTest, Version1LevelsTurnTheirSyncSwitchIntoTheCount)
{
    struct Case
    {
        int version;
        bool syncToVBL;
        int32_t vSyncCount;
        int32_t expected;
    };
    // A version-2 record's own count is read; a version-1 record's switch replaces the count.
    const Case cases[] = {{1, true, 0, 1}, {1, false, 0, 0}, {2, false, 3, 3}};
    for (const Case& c : cases)
    {
        StoredQualitySettingsV4 stored;
        // The version under test is that of the level record; the manager around it stays at
        // version 4.
        StoredLevel level = NamedLevel("Only", 1);
        level.version = c.version;
        level.syncToVBL = c.syncToVBL;
        level.vSyncCount = c.vSyncCount;
        stored.levels.push_back(level);
        test::StoredLayoutImage image(stored, "QualitySettings");
        QualitySettings* read = Make();
        read->Reset();
        // Puts in a 2, which no case expects, so a count left over from before the read cannot be
        // taken for a converted one.
        read->GetLevelsForWriting()[0].vSyncCount = 2;
        EXPECT_TRUE(ReadStored(image, *read));
        ASSERT_EQ(read->GetLevelCount(), 1);
        EXPECT_EQ(read->GetLevels()[0].vSyncCount, c.expected) << c.version << " " << c.syncToVBL;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
