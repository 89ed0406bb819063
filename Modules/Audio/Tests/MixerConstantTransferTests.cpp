// The mixer's stored constant, from bytes written here field by field as the stored form lays
// them out (3 groups, 3 effects with a send, 2 snapshots, 2 exposed names; name hashes from
// Python's zlib.crc32): the binary read gives the records and the lookups, writes back byte for
// byte, and the type-tree read of the same data in big-endian order gives the same records.
// Damaged data (cut short anywhere, disagreeing shared counts, broken name buffers, hostile
// counts) is logged with the mixer's name and leaves the empty constant, which the runtime then
// refuses.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialization/TypeTree.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Modules/Audio/Public/mixer/AudioMixerGroupLookup.h"
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// zlib.crc32 of the names.
constexpr uint32_t kSnapshotHash = 0xd53b7763u; // "Snapshot"
// The hash covers the characters alone, without the terminating zero; the snapshot name buffer
// holds the same name with one.
constexpr uint32_t kQuietHash = 0x97549ba0u;    // "Quiet"
// ExpectTheTables looks up "VoicePitch" and finds index 1, the second hash written, while
// "voicepitch" finds nothing, so the hashes depend on case.
constexpr uint32_t kMusicVolumeHash = 0xd51bd06bu;
constexpr uint32_t kVoicePitchHash = 0xd9e5c5cdu;

// Builds the stored bytes in either byte order. Offsets count from the start of the buffer, so
// Align pads by the position in the whole stream and not within one record.
class Stream
{
public:
    explicit Stream(bool bigEndian) : m_Big(bigEndian) {}
    // Shifts out one byte at a time, so the result does not depend on the machine's own byte
    // order. For 0x6701 the little-endian bytes are 01 67 00 00 and the big-endian ones 00 00 67
    // 01.
    void U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_Bytes.push_back(static_cast<uint8_t>(value >> (m_Big ? 24 - 8 * i : 8 * i)));
    }
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    // Stores the bit pattern, not a converted number, so the sign of zero survives too.
    void F32(float value) { U32(std::bit_cast<uint32_t>(value)); }
    void I64(int64_t value)
    {
        const uint64_t bits = static_cast<uint64_t>(value);
        for (int i = 0; i < 8; ++i)
            m_Bytes.push_back(static_cast<uint8_t>(bits >> (m_Big ? 56 - 8 * i : 8 * i)));
    }
    void Bool(bool value) { m_Bytes.push_back(value ? 1 : 0); }
    // Pads with zeros to the next multiple of four and adds nothing when already there. After the
    // three flags of a group it adds one byte, after the single flag of an effect three.
    void Align()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
    }
    // A count, the characters without a terminator, then padding: "Mix" takes 4 + 3 + 1 = 8 bytes.
    void Text(const std::string& text)
    {
        I32(static_cast<int32_t>(text.size()));
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        Align();
    }
    // Writes neither count nor padding; the caller puts the count before and calls Align after.
    // The length comes from the string object, so zeros between names are kept.
    void Chars(const std::string& chars)
    {
        m_Bytes.insert(m_Bytes.end(), chars.begin(), chars.end());
    }
    // Four words, of which the tag tells groups, effects and snapshots apart and the index starts
    // at 1. Guid(0x6701, 3) must read back as GUID(0x6701, 3, 0, 0xA).
    void Guid(uint32_t tag, uint32_t index)
    {
        U32(tag);
        U32(index);
        U32(0);
        U32(0xAu);
    }
    // A 32-bit and a 64-bit zero, 12 bytes in either byte order.
    void NullReference()
    {
        I32(0);
        I64(0);
    }
    dynamic_array<uint8_t> Bytes() const
    {
        dynamic_array<uint8_t> bytes;
        bytes.assign(m_Bytes.data(), m_Bytes.data() + m_Bytes.size());
        return bytes;
    }

private:
    bool m_Big;
    std::vector<uint8_t> m_Bytes;
};

// What the stored data may get wrong.
struct Damage
{
    // The defaults agree with each other and describe sound data; a test changes one field so that
    // only that disagreement can cause the refusal.
    uint32_t groupCount = 3;
    uint32_t groupGUIDCount = 3;
    uint32_t exposedIndexCount = 2;
    uint32_t transitionIndexCount = 1;
    // The length is given because a plain literal would end at the first zero: 7 + 6 + 6 = 19
    // characters, each name with its own zero.
    std::string groupNames = std::string("Master\0Music\0Voice\0", 19);
};

// The mixer "Mix": no references, suspend at -80 dB, then its constant.
dynamic_array<uint8_t> MixerBytes(bool bigEndian, const Damage& damage = Damage())
{
    Stream s(bigEndian);
    s.Text("Mix");
    s.NullReference(); // m_OutputGroup
    s.NullReference(); // m_MasterGroup
    s.I32(0);          // m_Snapshots
    s.Align();
    s.NullReference(); // m_StartSnapshot
    s.F32(-80.0f);
    s.Bool(true);
    s.Align();
    s.I32(0); // m_UpdateMode
    s.Align();

    // groups: parent, volume, pitch, mute, solo, bypassEffects, aligned.
    struct Group
    {
        int32_t parent;
        uint32_t volume, pitch;
        bool mute, solo, bypass;
    };
    // Volume and pitch are positions in each snapshot's value array, not levels: group g uses 2g
    // and 2g + 1, so the three groups take positions 0 to 5.
    const Group groups[] = {{-1, 0, 1, false, false, false}, {0, 2, 3, true, false, false}, {0, 4, 5, false, true, true}};
    s.U32(damage.groupCount);
    // At most three records are written whatever the count claims, so a count of 0x7FFFFFFF is
    // followed by far too little data instead of filling memory here.
    for (uint32_t g = 0; g < 3 && g < damage.groupCount; ++g)
    {
        s.I32(groups[g].parent);
        s.U32(groups[g].volume);
        s.U32(groups[g].pitch);
        s.Bool(groups[g].mute);
        s.Bool(groups[g].solo);
        s.Bool(groups[g].bypass);
        s.Align();
    }
    s.U32(damage.groupGUIDCount);
    // Writes as many GUIDs as the count says. The stream stays in step, and a count of 2 is wrong
    // only because it differs from the three groups.
    for (uint32_t g = 0; g < damage.groupGUIDCount; ++g)
        s.Guid(0x6701, g + 1);
    // effects: type, group, send target, wet level, previous, bypass, aligned, parameters.
    s.U32(3);
    // 0xFFFFFFFF is kAudioMixerNoIndex: no send target, no wet level, no previous effect. The last
    // word is the parameter count, zero here, which must read back as a null array.
    s.I32(-2), s.U32(0), s.U32(0xFFFFFFFFu), s.U32(0xFFFFFFFFu), s.U32(0xFFFFFFFFu), s.Bool(false), s.Align(), s.U32(0);
    // The send: it sits on group 1, targets effect 2, takes its wet level from value 6 and has one
    // parameter at value 7. With the groups' 0 to 5 this uses all eight values of a snapshot.
    s.I32(-3), s.U32(1), s.U32(2), s.U32(6), s.U32(0xFFFFFFFFu), s.Bool(false), s.Align(), s.U32(1), s.U32(7);
    s.I32(-4), s.U32(2), s.U32(0xFFFFFFFFu), s.U32(0xFFFFFFFFu), s.U32(0xFFFFFFFFu), s.Bool(true), s.Align(), s.U32(0);
    s.U32(3);
    for (uint32_t e = 0; e < 3; ++e)
        s.Guid(0x6702, e + 1);
    s.U32(1); // numSideChainBuffers
    // snapshots: name hash, values, transition types, transition indices.
    s.U32(2);
    s.U32(kSnapshotHash);
    s.U32(8);
    // Values run from -1 in steps of 0.5, so value 3 is 3 * 0.5 - 1 = 0.5, the one checked after
    // the read.
    for (int v = 0; v < 8; ++v)
        s.F32(static_cast<float>(v) * 0.5f - 1.0f);
    // One transition type, of value 1. Types and indices each carry a count in the stream, but the
    // constant keeps a single transitionCount for both, so the two counts have to agree.
    s.U32(1), s.U32(1);
    s.U32(damage.transitionIndexCount);
    for (uint32_t i = 0; i < damage.transitionIndexCount; ++i)
        s.U32(2);
    s.U32(kQuietHash);
    s.U32(8);
    // Value 7 is -70. Value 0 is negative zero, stored as 0x80000000, so the byte-for-byte
    // comparison also covers its sign bit.
    for (int v = 0; v < 8; ++v)
        s.F32(-10.0f * static_cast<float>(v));
    // No transitions: both counts are zero and the index pointer must stay null.
    s.U32(0), s.U32(0);
    s.U32(2);
    s.Guid(0x6703, 1), s.Guid(0x6703, 2);
    // The count is the unpadded size, 19 by default, and Align then adds one zero byte that
    // belongs to no name.
    s.U32(static_cast<uint32_t>(damage.groupNames.size())), s.Chars(damage.groupNames), s.Align();
    const std::string snapshotNames("Snapshot\0Quiet\0", 15);
    s.U32(static_cast<uint32_t>(snapshotNames.size())), s.Chars(snapshotNames), s.Align();
    s.U32(0), s.Align(); // pluginEffectNameBuffer
    s.U32(2), s.U32(kMusicVolumeHash), s.U32(kVoicePitchHash);
    s.U32(damage.exposedIndexCount);
    // The exposed names lead to value 2, the volume of group 1 (Music), and value 5, the pitch of
    // group 2 (Voice). A third index, written only for damaged data, repeats 5.
    for (uint32_t i = 0; i < damage.exposedIndexCount; ++i)
        s.U32(i == 0 ? 2u : 5u);
    return s.Bytes();
}

AudioMixer* MakeMixer()
{
    return static_cast<AudioMixer*>(
        ProduceObject(AudioMixer::GetStaticTypeRecord(), AudioMixer::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

// Owns one registered mixer and deletes it at the end of the scope, also when a failed ASSERT
// leaves the test early.
struct MixerHolder
{
    AudioMixer* mixer = MakeMixer();
    ~MixerHolder() { Object::Delete(mixer); }
};

// Shared by the binary and the type-tree test, so both reads are held to the same values. A failed
// ASSERT leaves only this function, not the calling test; each one guards the indexing that
// follows it.
void ExpectTheTables(const AudioMixerConstant& c)
{
    ASSERT_EQ(c.groups.size(), 3u);
    EXPECT_EQ(c.groups[0].parentConstantIndex, -1);
    EXPECT_EQ(c.groups[1].parentConstantIndex, 0);
    EXPECT_EQ(c.groups[2].volumeIndex, 4u);
    EXPECT_EQ(c.groups[2].pitchIndex, 5u);
    EXPECT_TRUE(c.groups[1].mute);
    EXPECT_FALSE(c.groups[1].solo);
    EXPECT_TRUE(c.groups[2].solo);
    EXPECT_TRUE(c.groups[2].bypassEffects);
    ASSERT_EQ(c.groupGUIDs.size(), 3u);
    EXPECT_EQ(c.groupGUIDs[2], GUID(0x6701, 3, 0, 0xA));
    ASSERT_EQ(c.effects.size(), 3u);
    EXPECT_EQ(c.effects[1].type, kMixerEffectSend);
    EXPECT_EQ(c.effects[1].groupConstantIndex, 1u);
    EXPECT_EQ(c.effects[1].sendTargetEffectIndex, 2u);
    EXPECT_EQ(c.effects[1].wetMixLevelIndex, 6u);
    EXPECT_EQ(c.effects[1].prevEffectIndex, kAudioMixerNoIndex);
    ASSERT_EQ(c.effects[1].parameterIndices.size(), 1u);
    EXPECT_EQ(c.effects[1].parameterIndices[0], 7u);
    EXPECT_TRUE(c.effects[2].bypass);
    EXPECT_TRUE(c.effects[0].parameterIndices.m_Data.IsNull());
    EXPECT_EQ(c.effectGUIDs[0], GUID(0x6702, 1, 0, 0xA));
    EXPECT_EQ(c.numSideChainBuffers, 1u);
    ASSERT_EQ(c.snapshots.size(), 2u);
    EXPECT_EQ(c.snapshots[0].values.size(), 8u);
    EXPECT_EQ(c.snapshots[0].values[3], 0.5f);
    EXPECT_EQ(c.snapshots[1].values[7], -70.0f);
    EXPECT_EQ(c.snapshots[0].transitionType, 0);
    ASSERT_EQ(c.snapshots[0].transitionCount, 1u);
    EXPECT_EQ(c.snapshots[0].transitionTypes[0], 1u);
    EXPECT_EQ(c.snapshots[0].transitionIndices[0], 2u);
    EXPECT_EQ(c.snapshots[1].transitionCount, 0u);
    EXPECT_TRUE(c.snapshots[1].transitionIndices.IsNull());
    EXPECT_EQ(c.snapshotGUIDs[1], GUID(0x6703, 2, 0, 0xA));
    EXPECT_TRUE(c.pluginEffectNameBuffer.m_Data.IsNull());
    ASSERT_EQ(c.numExposedParameters, 2u);
    EXPECT_EQ(c.exposedParameterIndices[1], 5u);

    // The lookups the format is made for.
    EXPECT_EQ(FindAudioMixerSnapshot(c, "Quiet"), 1);
    EXPECT_EQ(FindAudioMixerSnapshot(c, "Loud"), -1);
    EXPECT_EQ(FindAudioMixerExposedParameter(c, "VoicePitch"), 1);
    EXPECT_EQ(FindAudioMixerExposedParameter(c, "voicepitch"), -1);
    EXPECT_STREQ(AudioMixerNameAt(c.groupNameBuffer, 2), "Voice");
    EXPECT_STREQ(AudioMixerNameAt(c.snapshotNameBuffer, 1), "Quiet");
    // Word 2 of the GUID is the group number plus one, so this GUID belongs to group 1, whose name
    // is the second in the buffer.
    EXPECT_EQ(FindAudioMixerGroupIndex(c, GUID(0x6701, 2, 0, 0xA)), 1u);
    EXPECT_STREQ(GetAudioMixerGroupName(c, GUID(0x6701, 2, 0, 0xA)), "Music");
    EXPECT_TRUE(ValidateAudioMixerConstant(c));
}

TEST(MixerConstantTransfer, TheBinaryReadGivesTheTablesAndWritesTheSameBytesBack)
{
    MixerHolder held;
    const dynamic_array<uint8_t> bytes = MixerBytes(false);
    test::LogCapture log;
    // The read must use up the input exactly; a smaller result would mean that a field at the end
    // was skipped.
    EXPECT_EQ(test::ReadObjectBytes(bytes, *held.mixer), bytes.size());
    EXPECT_TRUE(log.Records().empty());
    ASSERT_NE(held.mixer->GetConstant(), nullptr);
    ExpectTheTables(*held.mixer->GetConstant());
    EXPECT_STREQ(held.mixer->GetName(), "Mix");
    EXPECT_EQ(held.mixer->GetSuspendThreshold(), -80.0f);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*held.mixer);
    // Copied into std::vector so that the test library can compare and print them.
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

TEST(MixerConstantTransfer, TheTypeTreeReadOfBigEndianDataGivesTheSameTables)
{
    MixerHolder layout;
    TypeTree tree;
    // The tree comes from another mixer of the current layout, so it describes the fields only and
    // carries none of the data read below.
    test::BuildObjectTypeTree(*layout.mixer, tree);
    MixerHolder held;
    const dynamic_array<uint8_t> bytes = MixerBytes(true);
    EXPECT_EQ(test::ReadObjectWithStoredTree(tree, bytes, *held.mixer, kTransferOptionSwapEndianess), bytes.size());
    ASSERT_NE(held.mixer->GetConstant(), nullptr);
    ExpectTheTables(*held.mixer->GetConstant());

    // The same read refuses counts that disagree.
    Damage damage;
    // Three indices against two names. Three are really written, so the disagreement is the only
    // damage.
    damage.exposedIndexCount = 3;
    MixerHolder damaged;
    test::LogCapture log;
    test::ReadObjectWithStoredTree(tree, MixerBytes(true, damage), *damaged.mixer, kTransferOptionSwapEndianess);
    EXPECT_TRUE(log.Contains("AudioMixer Mix: the stored mixer data cannot be used"));
    ASSERT_NE(damaged.mixer->GetConstant(), nullptr);
    EXPECT_EQ(damaged.mixer->GetConstant()->groups.size(), 0u);
}

TEST(MixerConstantTransfer, TheTypeTreeNamesEveryRecordAndArray)
{
    MixerHolder held;
    TypeTree tree;
    test::BuildObjectTypeTree(*held.mixer, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    std::vector<std::string> top;
    size_t constant = 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (rows[i].depth == 1)
            top.push_back(rows[i].name + ":" + rows[i].type);
        if (rows[i].name == "m_MixerConstant")
            constant = i;
    }
    const std::vector<std::string> expected = {"m_Name:string",
                                               "m_OutputGroup:PPtr<AudioMixerGroup>",
                                               "m_MasterGroup:PPtr<AudioMixerGroup>",
                                               "m_Snapshots:vector",
                                               "m_StartSnapshot:PPtr<AudioMixerSnapshot>",
                                               "m_SuspendThreshold:float",
                                               "m_EnableSuspend:bool",
                                               "m_UpdateMode:int",
                                               "m_MixerConstant:AudioMixerConstant"};
    EXPECT_EQ(top, expected);
    std::vector<std::string> fields;
    std::vector<std::string> elements;
    // Starts after the constant's own row and ends where the depth falls back to 1, so only rows
    // beneath the constant are visited.
    for (size_t i = constant + 1; i < rows.size() && rows[i].depth > 1; ++i)
    {
        if (rows[i].depth == 2)
            fields.push_back(rows[i].name + ":" + rows[i].type);
        // A vector's field is at depth 2, its array at 3 and its element at 4. Arrays inside an
        // element, such as an effect's parameter indices, lie deeper and are left out, which gives
        // eleven elements for the eleven vectors among the twelve fields.
        if (rows[i].name == "data" && rows[i].depth == 4)
            elements.push_back(rows[i].type);
    }
    const std::vector<std::string> root = {
        "groups:vector",           "groupGUIDs:vector",          "effects:vector",          "effectGUIDs:vector",
        "numSideChainBuffers:unsigned int", "snapshots:vector",  "snapshotGUIDs:vector",    "groupNameBuffer:vector",
        "snapshotNameBuffer:vector", "pluginEffectNameBuffer:vector", "exposedParameterNames:vector", "exposedParameterIndices:vector"};
    EXPECT_EQ(fields, root);
    const std::vector<std::string> elementTypes = {"GroupConstant", "GUID", "EffectConstant", "GUID", "SnapshotConstant", "GUID",
                                                   "char",          "char", "char",           "unsigned int", "unsigned int"};
    EXPECT_EQ(elements, elementTypes);
}

TEST(MixerConstantTransfer, AMixerWithoutDataWritesTheEmptyConstantAndSaysSo)
{
    MixerHolder held;
    held.mixer->SetName("Bare");
    test::LogCapture log;
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*held.mixer);
    EXPECT_TRUE(log.Contains("Unable to generate valid runtime data for serialization of AudioMixer: Bare."));
    // The constant is the last 48 bytes: twelve zero counts.
    ASSERT_GE(bytes.size(), 48u);
    // One of the twelve words is numSideChainBuffers, a plain number; the other eleven are array
    // counts.
    for (size_t i = bytes.size() - 48; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    // Reading the empty form back gives a constant that exists but whose tables are null, so
    // callers have to test the counts and not just the pointer.
    MixerHolder copy;
    EXPECT_EQ(test::ReadObjectBytes(bytes, *copy.mixer), bytes.size());
    const AudioMixerConstant* empty = copy.mixer->GetConstant();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->groups.m_Data.IsNull());
    EXPECT_TRUE(empty->snapshots.m_Data.IsNull());
    EXPECT_TRUE(empty->exposedParameterIndices.IsNull());
}

TEST(MixerConstantTransfer, DamagedDataIsLoggedWithTheMixersNameAndLeavesTheEmptyConstant)
{
    struct Case
    {
        const char* label;
        Damage damage;
    };
    std::vector<Case> cases;
    cases.push_back({"a GUID count short of the groups", Damage()});
    cases.back().damage.groupGUIDCount = 2;
    cases.push_back({"exposed indices longer than the names", Damage()});
    cases.back().damage.exposedIndexCount = 3;
    cases.push_back({"exposed indices shorter than the names", Damage()});
    cases.back().damage.exposedIndexCount = 1;
    cases.push_back({"transition indices without their types' count", Damage()});
    cases.back().damage.transitionIndexCount = 0;
    cases.push_back({"fewer group names than groups", Damage()});
    // 7 + 6 = 13 characters: two complete names for three groups.
    cases.back().damage.groupNames = std::string("Master\0Music\0", 13);
    cases.push_back({"a last group name without its zero", Damage()});
    // 18 characters stop just before the zero that would end "Voice", so reading that name as a
    // string would run past the buffer.
    cases.back().damage.groupNames = std::string("Master\0Music\0Voice", 18);
    cases.push_back({"a hostile group count", Damage()});
    cases.back().damage.groupCount = 0x7FFFFFFFu;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        MixerHolder held;
        test::LogCapture log;
        // The number of bytes used is not checked, since a refused read may stop at any point.
        test::ReadObjectBytes(MixerBytes(false, c.damage), *held.mixer);
        EXPECT_TRUE(log.Contains("AudioMixer Mix: the stored mixer data cannot be used")) << testing::PrintToString(log.Messages());
        ASSERT_NE(held.mixer->GetConstant(), nullptr);
        EXPECT_EQ(held.mixer->GetConstant()->groups.size(), 0u);
        EXPECT_EQ(held.mixer->GetConstant()->numExposedParameters, 0u);
    }
}

TEST(MixerConstantTransfer, EveryCutLeavesTheEmptyConstant)
{
    const dynamic_array<uint8_t> whole = MixerBytes(false);
    // Tries each proper prefix, from no bytes at all to one byte short; the whole length is left
    // out because it reads correctly.
    for (size_t length = 0; length < whole.size(); ++length)
    {
        dynamic_array<uint8_t> cut;
        cut.assign(whole.data(), whole.data() + length);
        MixerHolder held;
        test::LogCapture log;
        test::ReadObjectBytes(cut, *held.mixer);
        ASSERT_NE(held.mixer->GetConstant(), nullptr) << length;
        EXPECT_EQ(held.mixer->GetConstant()->groups.size(), 0u) << length;
        // The mixer's name is not part of the expected text, because the shortest cuts end before
        // "Mix" has been read.
        EXPECT_TRUE(log.Contains("cannot be used")) << length;
    }
}

TEST(MixerConstantTransfer, TheRuntimeRefusesTheEmptyConstantAndTheMixerSaysItIsNotInitialized)
{
    // Declared first and so destroyed last: both mixers, and the runtime one of them builds, are
    // deleted while the sound system still exists.
    test::PulledAudio audio;
    ASSERT_TRUE(audio.started);
    Damage damage;
    damage.groupGUIDCount = 1;
    MixerHolder held;
    {
        // Takes the expected message of the damaged read in its own scope, so the log opened below
        // holds only what the runtime calls say.
        test::LogCapture quiet;
        test::ReadObjectBytes(MixerBytes(false, damage), *held.mixer);
    }
    test::LogCapture log;
    // The constant is present but empty, so the refusal comes from its contents and not from a
    // null pointer. SetFloat then fails even though "MusicVolume" is a name in the stored data.
    EXPECT_FALSE(held.mixer->EnsureRuntime());
    EXPECT_FALSE(held.mixer->SetFloat("MusicVolume", 1.0f));
    EXPECT_TRUE(log.Contains("Mixer is not initialized"));
    EXPECT_EQ(held.mixer->GetRuntime(), nullptr);

    // The sound data itself builds a runtime.
    MixerHolder good;
    test::ReadObjectBytes(MixerBytes(false), *good.mixer);
    EXPECT_TRUE(good.mixer->EnsureRuntime());
    EXPECT_NE(good.mixer->GetRuntime(), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
