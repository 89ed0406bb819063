// The mixer's objects: AudioBehaviour (abstract, no object from the registry), AudioMixerGroup and
// AudioMixerSnapshot (registered under "Audio" with their IDs, stored forms in their order, fresh
// GUIDs only when made at run time), the group walk that collects the groups of a GUID list, and
// a group's sink when its mixer does not resolve.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Modules/Audio/Public/AudioBehaviour.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct Row
{
    std::string name;
    std::string type;
    bool aligned;
    bool operator==(const Row& other) const { return name == other.name && type == other.type && aligned == other.aligned; }
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.name << " " << row.type << (row.aligned ? " aligned" : ""); }

// The fields right under the root, with whether each is aligned after.
std::vector<Row> TopRows(Object& object)
{
    TypeTree tree;
    test::BuildObjectTypeTree(object, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    std::vector<Row> top;
    for (const test::NodeRow& row : rows)
        if (row.depth == 1)
            top.push_back({row.name, row.type, (row.metaFlags & kMetaFlagAlignBytes) != 0});
    return top;
}

template<class T>
T* Make()
{
    return static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

// Deletes what a test made when it ends.
struct Made
{
    ~Made()
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            Object::Delete(*it);
    }
    template<class T>
    T* Add()
    {
        T* object = Make<T>();
        objects.push_back(object);
        return object;
    }
    std::vector<Object*> objects;
};

TEST(AudioMixerClasses, EachRegistersUnderAudioWithItsIDAndTheBehaviourBaseMakesNoObject)
{
    struct Case
    {
        const char* name;
        int32_t id;
        const char* base;
        bool abstract;
    };
    const Case cases[] = {{"AudioBehaviour", 180, "Behaviour", true},
                          {"AudioMixer", 240, "NamedObject", false},
                          {"AudioMixerSnapshot", 272, "NamedObject", false},
                          {"AudioMixerGroup", 273, "NamedObject", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TypeRecord* type = GetTypeRegistry().FindTypeByName(c.name, false);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->classID, c.id);
        EXPECT_STREQ(type->module, "Audio");
        ASSERT_NE(type->base, nullptr);
        EXPECT_STREQ(type->base->className, c.base);
        EXPECT_EQ(type->factory == nullptr, c.abstract);
    }
    EXPECT_EQ(ProduceObject(AudioBehaviour::GetStaticTypeRecord(), AudioBehaviour::GetStaticTypeRecord(), 0, kMemBaseObject,
                            CreationMode::kRegister),
              nullptr);
}

TEST(AudioMixerClasses, GroupsAndSnapshotsStoreTheirFieldsInOrder)
{
    Made made;
    const std::vector<Row> group = {{"m_Name", "string", false},
                                    {"m_AudioMixer", "PPtr<AudioMixer>", false},
                                    {"m_GroupID", "GUID", false},
                                    {"m_Children", "vector", true}};
    EXPECT_EQ(TopRows(*made.Add<AudioMixerGroup>()), group);
    const std::vector<Row> snapshot = {
        {"m_Name", "string", false}, {"m_AudioMixer", "PPtr<AudioMixer>", false}, {"m_SnapshotID", "GUID", false}};
    EXPECT_EQ(TopRows(*made.Add<AudioMixerSnapshot>()), snapshot);

    // A GUID is four unsigned ints named data[0] to data[3].
    TypeTree tree;
    test::BuildObjectTypeTree(*made.objects.back(), tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    std::vector<std::pair<std::string, std::string>> guid;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].name == "m_SnapshotID")
            for (size_t j = i + 1; j < rows.size() && rows[j].depth == 2; ++j)
                guid.emplace_back(rows[j].name, rows[j].type);
    const std::vector<std::pair<std::string, std::string>> words = {
        {"data[0]", "unsigned int"}, {"data[1]", "unsigned int"}, {"data[2]", "unsigned int"}, {"data[3]", "unsigned int"}};
    EXPECT_EQ(guid, words);
}

TEST(AudioMixerClasses, OnlyObjectsMadeAtRunTimeDrawAFreshGUID)
{
    Made made;
    const GUID stored(0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u);
    struct Case
    {
        AwakeFromLoadMode mode;
        bool fresh;
    };
    const Case cases[] = {{kAwakeModeDefault, false}, {kAwakeModeLoadedFromFile, false}, {kAwakeModeClone, true},
                          {kAwakeModeActivation, false}, {static_cast<AwakeFromLoadMode>(kAwakeModeClone | kAwakeModeActivation), true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        AudioMixerGroup* group = made.Add<AudioMixerGroup>();
        AudioMixerSnapshot* snapshot = made.Add<AudioMixerSnapshot>();
        group->SetGroupID(stored);
        snapshot->SetSnapshotID(stored);
        group->AwakeFromLoad(c.mode);
        snapshot->AwakeFromLoad(c.mode);
        EXPECT_EQ(group->GetGroupID() != stored, c.fresh);
        EXPECT_EQ(snapshot->GetSnapshotID() != stored, c.fresh);
        if (c.fresh)
        {
            EXPECT_TRUE(group->GetGroupID().IsValid());
            EXPECT_NE(group->GetGroupID(), snapshot->GetSnapshotID());
        }
    }
}

TEST(AudioMixerClasses, AGroupReadsBackWhatItWrote)
{
    Made made;
    AudioMixerGroup* child = made.Add<AudioMixerGroup>();
    AudioMixerGroup* group = made.Add<AudioMixerGroup>();
    group->SetName("Music");
    group->SetGroupID(GUID(1, 2, 3, 4));
    group->GetChildren().push_back(PPtr<AudioMixerGroup>(child));
    group->GetChildren().push_back(PPtr<AudioMixerGroup>(child));
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*group);
    AudioMixerGroup* copy = made.Add<AudioMixerGroup>();
    EXPECT_EQ(test::ReadObjectBytes(bytes, *copy), bytes.size());
    EXPECT_STREQ(copy->GetName(), "Music");
    EXPECT_EQ(copy->GetGroupID(), GUID(1, 2, 3, 4));
    ASSERT_EQ(copy->GetChildren().size(), 2u);
    EXPECT_EQ(copy->GetChildren()[1].Get(), child);
}

// The tree Master > (Music > Drums, Voice); each list names groups by GUID.
TEST(AudioMixerGroupWalk, CollectsEveryMatchOnceForEachEqualGUIDParentsBeforeChildren)
{
    Made made;
    AudioMixerGroup* master = made.Add<AudioMixerGroup>();
    AudioMixerGroup* music = made.Add<AudioMixerGroup>();
    AudioMixerGroup* drums = made.Add<AudioMixerGroup>();
    AudioMixerGroup* voice = made.Add<AudioMixerGroup>();
    AudioMixerGroup* const groups[] = {master, music, drums, voice};
    for (uint32_t i = 0; i < 4; ++i)
        groups[i]->SetGroupID(GUID(0xA0 + i, 0, 0, 1));
    master->GetChildren().push_back(music);
    master->GetChildren().push_back(voice);
    music->GetChildren().push_back(drums);
    // A child that no longer resolves is skipped.
    music->GetChildren().push_back(PPtr<AudioMixerGroup>::FromInstanceID(-987654));

    struct Case
    {
        std::vector<uint32_t> ids;
        std::vector<AudioMixerGroup*> expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{3, 0}, {master, voice}},
        {{2, 2}, {drums, drums}},
        {{3, 2, 1, 0}, {master, music, drums, voice}},
        {{9}, {}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<GUID> ids;
        for (uint32_t id : c.ids)
            ids.push_back(GUID(0xA0 + id, 0, 0, 1));
        dynamic_array<PPtr<AudioMixerGroup>> found;
        master->CollectMatching(ids, found);
        std::vector<AudioMixerGroup*> got;
        for (const PPtr<AudioMixerGroup>& group : found)
            got.push_back(group.Get());
        EXPECT_EQ(got, c.expected) << c.ids.size();
    }

    // A child list that leads back to its own group ends after the bound: ten visits go master,
    // music, drums, master... and reach the master four times.
    drums->GetChildren().push_back(master);
    dynamic_array<GUID> all;
    all.push_back(GUID(0xA0, 0, 0, 1));
    dynamic_array<PPtr<AudioMixerGroup>> found;
    master->CollectMatching(all, found, 10);
    EXPECT_EQ(found.size(), 4u);
}

TEST(AudioMixerGroupWalk, AGroupWithoutAMixerRecordsNothing)
{
    Made made;
    AudioMixerGroup* group = made.Add<AudioMixerGroup>();
    float buffer[16] = {};
    EXPECT_FALSE(group->AddRecordingSink(buffer, 16, false));
    EXPECT_EQ(group->GetChannelGroup(), nullptr);
    group->SetAudioMixer(nullptr);
    EXPECT_EQ(group->GetAudioMixer(), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
