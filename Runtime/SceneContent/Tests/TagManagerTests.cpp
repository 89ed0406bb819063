/*
 * These tests pin what a TagManager knows when fresh, how it answers lookups, and how it reads and
 * writes its tags, layers and sorting layers. StoredBytes builds input by hand, so the binary read
 * is checked against a fixed byte layout and not just against the manager's own writer.
 * StoredTagLayout writes the same data in other shapes, whose type tree drives the tolerant read.
 * The fixture produces the objects, turns a manager's state into plain lists that gtest can
 * compare, and deletes what it made after each test.
 */
#include "Runtime/SceneContent/GameManagers/TagManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Logging/LogTypes.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The name the sorting layer lookups answer with when an index, value or ID matches no entry.
constexpr const char* kUnknownLayer = "<unknown layer>";

// Stored tag-manager bytes made by hand, field by field, in either byte order: what another
// writer (or an older or damaged file) may hold.
class StoredBytes
{
public:
    explicit StoredBytes(bool bigEndian = false) : m_BigEndian(bigEndian) {}

    // Shifts the value instead of copying its memory, so the result doesn't depend on the host's
    // byte order. 0x01020304 gives 01 02 03 04 when big-endian (shifts 24, 16, 8, 0) and 04 03 02
    // 01 otherwise.
    StoredBytes& UInt32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
        {
            const int shift = m_BigEndian ? 24 - 8 * i : 8 * i;
            m_Bytes.push_back(static_cast<uint8_t>(value >> shift));
        }
        return *this;
    }
    // A string is its length, its characters without a terminator, and zeros up to a multiple of
    // 4. "Enemy" takes 4 + 5 + 3 = 12 bytes; an empty string is just its zero length.
    StoredBytes& Text(const std::string& text)
    {
        UInt32(static_cast<uint32_t>(text.size()));
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        // The padding counts from the start of the whole buffer. That equals padding the string
        // itself, because each write here leaves the size a multiple of 4.
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    // A list is its count followed by the elements, so an empty list still takes four bytes.
    // {"Enemy", "Pickup"} takes 4 + 12 + 12 = 28 bytes.
    StoredBytes& Texts(const std::vector<std::string>& texts)
    {
        UInt32(static_cast<uint32_t>(texts.size()));
        for (const std::string& text : texts)
            Text(text);
        return *this;
    }
    struct Layer
    {
        std::string name;
        uint32_t uniqueID;
    };
    // The ID follows the padded name, so it starts on a multiple of 4 and the entry needs no
    // padding of its own at the end.
    StoredBytes& SortingLayers(const std::vector<Layer>& layers)
    {
        UInt32(static_cast<uint32_t>(layers.size()));
        for (const Layer& layer : layers)
            Text(layer.name).UInt32(layer.uniqueID);
        return *this;
    }
    dynamic_array<uint8_t> Get() const
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(m_Bytes.data(), m_Bytes.data() + m_Bytes.size());
        return bytes;
    }

private:
    bool m_BigEndian;
    std::vector<uint8_t> m_Bytes;
};

// Builds a full layer list from the few layers that have names; the rest stay empty. Each index
// must be below count, since the vector is indexed without a check. A larger count makes a list
// with more names than there are layers.
std::vector<std::string> LayerList(std::initializer_list<std::pair<int, const char*>> named, size_t count = kLayerCount)
{
    std::vector<std::string> layers(count);
    for (const auto& [index, name] : named)
        layers[static_cast<size_t>(index)] = name;
    return layers;
}

// Other layouts of the manager's data, for the tolerant read: the first one, with every layer
// as a field of its own, and one that stores nothing but the sorting layers.
class StoredTagLayout : public Object
{
public:
    // Selects the branch Transfer takes. Set it before building the type tree or writing the
    // bytes, since both come from Transfer and have to describe the same layout.
    enum Layout
    {
        kLayersAsFields,
        kSortingLayersOnly,
    };

    explicit StoredTagLayout(MemoryLabel label) : Object(label), sortingLayers(kMemDynamicArray) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    MORIX_DECLARE_OBJECT_TRANSFER();
    // One function describes both layouts, and the order of the calls is the order of the stored
    // fields. "tags" and "m_SortingLayers" are spelled as in TagManager's own tree; the layers
    // have no common "layers" list here.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Object::Transfer(transfer);
        if (layout == kSortingLayersOnly)
        {
            // The version is the one the current layout has, so the missing lists aren't explained
            // by an older version number.
            transfer.SetVersion(2);
            transfer.Transfer(sortingLayers, "m_SortingLayers");
            return;
        }
        transfer.SetVersion(1);
        transfer.Transfer(tags, "tags");
        for (int layer = 0; layer < kLayerCount; ++layer)
        {
            // The number in the name is the layer number in both groups; it doesn't restart at the
            // first user layer. Layer 9 is stored as "User Layer 9".
            const String field =
                layer < kBuiltinLayerCount ? FormatString("Builtin Layer %d", layer) : FormatString("User Layer %d", layer);
            transfer.Transfer(layerNames[layer], field.c_str());
        }
        transfer.Transfer(sortingLayers, "m_SortingLayers");
    }

    Layout layout = kLayersAsFields;
    dynamic_array<String> tags;
    // Indexed by layer number, built-in layers included; a layer without a name is stored as an
    // empty string.
    String layerNames[kLayerCount];
    dynamic_array<SortingLayerEntry> sortingLayers;
};
MORIX_IMPLEMENT_OBJECT_TRANSFER(StoredTagLayout);

void RegisterStoredTagLayout()
{
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&StoredTagLayout::s_TypeRecord, &Object::s_TypeRecord, "StoredTagLayout", 771201,
                                                       &ProduceObjectOfClass<StoredTagLayout>, sizeof(StoredTagLayout), false));
}
// Constructed with the program's other static objects, so the tests can produce a StoredTagLayout
// without registering the type themselves.
test::TestClassRegistration s_Registration(&RegisterStoredTagLayout);

class TagManagerTest : public testing::Test
{
protected:
    // The fixture owns the object and deletes it in TearDown, so a test must not delete it. T has
    // to derive from Object to fit in m_Made.
    template<class T = TagManager>
    T* Make()
    {
        T* object = test::ProduceForTest<T>();
        m_Made.push_back(object);
        return object;
    }
    // gtest runs this even when a fatal assertion has ended the test body early, so the objects
    // are released on that path too.
    void TearDown() override
    {
        for (Object* object : m_Made)
            Object::Delete(object);
    }

    // The bytes read through the binary read, which must consume them all.
    TagManager* ReadBinary(const dynamic_array<uint8_t>& bytes)
    {
        TagManager* manager = Make();
        // EXPECT and not ASSERT, because a fatal gtest assertion can't be used in a function that
        // returns a value. A short read fails the test, yet the caller still gets a manager to
        // look at.
        EXPECT_EQ(test::ReadObjectBytes(bytes, *manager), bytes.size());
        return manager;
    }

    // Asks for each valid layer and no other, so it doesn't set off the out of bounds error. The
    // result has kLayerCount entries, the same length as LayerList gives by default.
    static std::vector<std::string> LayerNames(const TagManager& manager)
    {
        std::vector<std::string> names;
        for (uint32_t layer = 0; layer < kLayerCount; ++layer)
            names.push_back(manager.LayerToString(layer).c_str());
        return names;
    }
    // Keeps the entries in the manager's order, since a layer's position decides its sorting
    // value.
    static std::vector<StoredBytes::Layer> SortingLayers(const TagManager& manager)
    {
        std::vector<StoredBytes::Layer> layers;
        for (const SortingLayerEntry& entry : manager.GetSortingLayers())
            layers.push_back({entry.name.c_str(), entry.uniqueID});
        return layers;
    }

    std::vector<Object*> m_Made;
};

// Has to stay in the namespace that encloses StoredBytes: comparing two vectors of layers finds it
// by argument-dependent lookup.
bool operator==(const StoredBytes::Layer& a, const StoredBytes::Layer& b) { return a.name == b.name && a.uniqueID == b.uniqueID; }

// gtest finds this by the same lookup and prints a layer as {Back, 5} when a comparison fails.
void PrintTo(const StoredBytes::Layer& layer, std::ostream* out) { *out << "{" << layer.name << ", " << layer.uniqueID << "}"; }

TEST_F(TagManagerTest, FreshManagerKnowsTheBuiltinTagsLayersAndDefaultSortingLayer)
{
    const TagManager& manager = *Make();
    struct Tag
    {
        uint32_t number;
        const char* name;
    };
    const Tag tags[] = {{0, "Untagged"},   {1, "Respawn"}, {2, "Finish"},        {3, "EditorOnly"},
                        {5, "MainCamera"}, {6, "Player"},  {7, "GameController"}};
    // Each tag is checked in both directions, since name to number and number to name are separate
    // lookups that can disagree after a clash.
    for (const Tag& tag : tags)
    {
        SCOPED_TRACE(tag.name);
        EXPECT_EQ(manager.StringToTag(String(tag.name)), static_cast<int32_t>(tag.number));
        EXPECT_STREQ(manager.TagToString(tag.number).c_str(), tag.name);
    }
    // Number 4 is a gap among the built-in tags and kFirstUserTag is still free; both answer with
    // an empty name.
    EXPECT_STREQ(manager.TagToString(4).c_str(), "");
    EXPECT_STREQ(manager.TagToString(kFirstUserTag).c_str(), "");
    // Names match by exact case, and -1 means there is no such tag.
    EXPECT_EQ(manager.StringToTag(String("player")), -1);
    EXPECT_EQ(manager.StringToTag(String("")), -1);
    EXPECT_EQ(manager.GetDefinedTags().size(), 7u);

    // Layers 3, 6 and 7 lie in the built-in range but have no name.
    EXPECT_EQ(LayerNames(manager), LayerList({{0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"}}));
    EXPECT_EQ(manager.StringToLayer(String("Water")), 4);
    EXPECT_EQ(manager.StringToLayer(String("Ignore Raycast")), 2);
    // Unnamed layers can't be found through the empty name, although LayerToString answers "" for
    // them.
    EXPECT_EQ(manager.StringToLayer(String("")), -1);

    ASSERT_EQ(manager.GetSortingLayerCount(), 1);
    EXPECT_EQ(manager.GetSortingLayerUniqueID(0), 0u);
    EXPECT_STREQ(manager.GetSortingLayerName(0).c_str(), "Default");
    EXPECT_EQ(manager.GetSortingLayerValueFromName(String("Default")), 0);
    EXPECT_EQ(manager.GetDefaultSortingLayerIndex(), 0);
}

TEST_F(TagManagerTest, LayerIndexOutOfBoundsLogsAnErrorAndAnswersEmpty)
{
    test::ExpectedLogRecords expected({"Layer index out of bounds"});
    const TagManager& manager = *Make();
    // 32 is the first index past the end. A signed -1 turns into the largest uint32_t, so it fails
    // as too large and not as negative.
    for (uint32_t layer : {32u, static_cast<uint32_t>(-1), 1000u})
    {
        SCOPED_TRACE(layer);
        test::LogCapture capture;
        EXPECT_STREQ(manager.LayerToString(layer).c_str(), "");
        const std::vector<test::CapturedRecord> records = capture.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, "Layer index out of bounds");
        EXPECT_NE(records[0].mode & kLogModeError, 0);
    }
    test::LogCapture capture;
    // Layer 31 is the last valid one and has no name. It answers "" just like an invalid index, so
    // the log record is what tells the two apart.
    EXPECT_STREQ(manager.LayerToString(31).c_str(), "");
    EXPECT_TRUE(capture.Records().empty());
}

TEST_F(TagManagerTest, DuplicateRegistrationsKeepTheFirstAndLogPlainMessagesWithTheManager)
{
    struct Case
    {
        bool isTag;
        uint32_t number;
        const char* name;
        std::vector<std::string> messages;
    };
    // Name and number are checked separately. 20000 with "Player" clashes by name, 6 with "Hero"
    // by number, and 5 with "Player" by both, because 5 is MainCamera and "Player" is 6. A double
    // clash logs the name message first. Layers follow the same rule.
    const Case cases[] = {
        {true, 20000, "Player", {"Default GameObject Tag: Player already registered"}},
        {true, 6, "Hero", {"Default GameObject Tag for name: Hero already registered"}},
        {true,
         5,
         "Player",
         {"Default GameObject Tag: Player already registered", "Default GameObject Tag for name: Player already registered"}},
        {true, 20001, "Fresh", {}},
        {false, 9, "Water", {"Default GameObject BitMask: Water already registered"}},
        {false, 4, "Lava", {"Default GameObject BitMask for name: Lava already registered"}},
        {false, 10, "Clouds", {}},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        // A new manager for each case, so that "Player" or "Hero" from an earlier case can't add a
        // clash to a later one.
        TagManager* manager = Make();
        test::ExpectedLogRecords expected(entry.messages);
        test::LogCapture capture;
        if (entry.isTag)
            manager->RegisterDefaultTag(entry.number, String(entry.name));
        else
            manager->RegisterDefaultLayer(static_cast<int>(entry.number), String(entry.name));
        const std::vector<test::CapturedRecord> records = capture.Records();
        ASSERT_EQ(records.size(), entry.messages.size());
        for (size_t i = 0; i < records.size(); ++i)
        {
            EXPECT_EQ(records[i].message, entry.messages[i]);
            // A clash is reported as information, not as an error, and carries the manager's
            // instance ID.
            EXPECT_EQ(records[i].mode, kLogModeInfo);
            EXPECT_EQ(records[i].instanceID, manager->GetInstanceID());
        }
    }

    // The first registration stays in force on both sides of each table.
    TagManager* manager = Make();
    {
        test::ExpectedLogRecords expected({"Default GameObject Tag: Player already registered",
                                           "Default GameObject Tag for name: Hero already registered",
                                           "Default GameObject BitMask for name: Lava already registered"});
        manager->RegisterDefaultTag(20000, String("Player"));
        manager->RegisterDefaultTag(6, String("Hero"));
        manager->RegisterDefaultLayer(4, String("Lava"));
    }
    // A clash on one side doesn't stop the other side from being filled. "Player" keeps number 6,
    // but 20000 was free and now reads "Player" as well.
    EXPECT_EQ(manager->StringToTag(String("Player")), 6);
    EXPECT_STREQ(manager->TagToString(6).c_str(), "Player");
    EXPECT_STREQ(manager->TagToString(20000).c_str(), "Player");
    // The reverse case: "Hero" was a free name and now finds 6, while 6 still reads "Player".
    EXPECT_EQ(manager->StringToTag(String("Hero")), 6);
    EXPECT_STREQ(manager->LayerToString(4).c_str(), "Water");
    EXPECT_EQ(manager->StringToLayer(String("Lava")), 4);
}

TEST_F(TagManagerTest, EmptyNamesAreRegisteredQuietly)
{
    test::ExpectedLogRecords expected({"Default GameObject Tag for name:  already registered"});
    TagManager* manager = Make();
    test::LogCapture capture;
    // Two numbers sharing the empty name aren't reported, unlike two numbers sharing a real one.
    manager->RegisterDefaultTag(20000, String(""));
    manager->RegisterDefaultTag(20001, String(""));
    EXPECT_TRUE(capture.Records().empty());
    // A number taken twice is reported whatever its name.
    manager->RegisterDefaultTag(20001, String(""));
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Default GameObject Tag for name:  already registered"});
    // A tag with an empty name isn't among the defined tags, so the size stays at the seven
    // built-in ones.
    EXPECT_EQ(manager->GetDefinedTags().count(20000), 0u);
    EXPECT_EQ(manager->GetDefinedTags().size(), 7u);
}

TEST_F(TagManagerTest, BinaryReadRegistersUserTagsAndUserLayersOnly)
{
    // Holds 34 layer names, two more than there are layers. The surplus must still be consumed, or
    // ReadBinary would report a short read and the sorting layers would start at the wrong place.
    const dynamic_array<uint8_t> bytes =
        StoredBytes()
            .Texts({"Enemy", "Pickup", "Player"})
            .Texts(LayerList({{0, "Floor"}, {3, "Three"}, {7, "Seven"}, {8, "Ground"}, {9, "Enemies"}, {31, "Last"}, {32, "Beyond"}}, 34))
            .SortingLayers({{"Back", 5}, {"Default", 0}, {"Front", 7}})
            .Get();
    test::ExpectedLogRecords expected({"Default GameObject Tag: Player already registered"});
    test::LogCapture capture;
    const TagManager& manager = *ReadBinary(bytes);

    // A stored tag has no number of its own: it gets 20000 plus its position in the list.
    EXPECT_EQ(manager.StringToTag(String("Enemy")), 20000);
    EXPECT_EQ(manager.StringToTag(String("Pickup")), 20001);
    EXPECT_EQ(manager.StringToTag(String("Player")), 6);
    // The third stored tag still takes its number, 20000 + 2, though its name clashes with the
    // built-in "Player" and keeps finding 6.
    EXPECT_STREQ(manager.TagToString(20002).c_str(), "Player");
    EXPECT_TRUE(capture.Contains("Default GameObject Tag: Player already registered"));

    EXPECT_EQ(LayerNames(manager), LayerList({{0, "Default"},
                                              {1, "TransparentFX"},
                                              {2, "Ignore Raycast"},
                                              {4, "Water"},
                                              {5, "UI"},
                                              {8, "Ground"},
                                              {9, "Enemies"},
                                              {31, "Last"}}));
    // "Floor", "Three" and "Seven" stand at built-in layers and "Beyond" at index 32, so none of
    // them is registered, not even where the built-in layer has no name.
    for (const char* ignored : {"Floor", "Three", "Seven", "Beyond"})
        EXPECT_EQ(manager.StringToLayer(String(ignored)), -1) << ignored;
    EXPECT_EQ(manager.StringToLayer(String("Enemies")), 9);

    EXPECT_EQ(SortingLayers(manager), (std::vector<StoredBytes::Layer>{{"Back", 5}, {"Default", 0}, {"Front", 7}}));
    // The default layer is the entry with ID 0, wherever it stands in the list.
    EXPECT_EQ(manager.GetDefaultSortingLayerIndex(), 1);
}

TEST_F(TagManagerTest, EveryReadStartsFromTheBuiltinState)
{
    TagManager* manager = Make();
    const dynamic_array<uint8_t> first =
        StoredBytes().Texts({"Enemy"}).Texts(LayerList({{8, "Ground"}})).SortingLayers({{"Back", 5}}).Get();
    ASSERT_EQ(test::ReadObjectBytes(first, *manager), first.size());
    ASSERT_EQ(manager->StringToTag(String("Enemy")), 20000);

    // Stores no tags and leaves layer 8 empty, so a tag or a layer 8 name found afterwards could
    // only be left over from the first read.
    const dynamic_array<uint8_t> second = StoredBytes().Texts({}).Texts(LayerList({{9, "Sky"}})).SortingLayers({{"Front", 7}}).Get();
    ASSERT_EQ(test::ReadObjectBytes(second, *manager), second.size());
    EXPECT_EQ(manager->StringToTag(String("Enemy")), -1);
    EXPECT_STREQ(manager->TagToString(20000).c_str(), "");
    EXPECT_EQ(manager->StringToLayer(String("Ground")), -1);
    EXPECT_STREQ(manager->LayerToString(8).c_str(), "");
    EXPECT_STREQ(manager->LayerToString(9).c_str(), "Sky");
    // "Back" is gone too. The stored list has no ID 0, so a "Default" entry was put in front of
    // "Front".
    EXPECT_EQ(SortingLayers(*manager), (std::vector<StoredBytes::Layer>{{"Default", 0}, {"Front", 7}}));

    // Reset alone, with no read after it, also brings back the built-in state.
    manager->Reset();
    EXPECT_EQ(manager->StringToLayer(String("Sky")), -1);
    EXPECT_EQ(SortingLayers(*manager), (std::vector<StoredBytes::Layer>{{"Default", 0}}));
    EXPECT_EQ(manager->StringToTag(String("Player")), 6);
}

TEST_F(TagManagerTest, SortingLayerLookupsCountValuesFromTheDefaultLayer)
{
    test::ExpectedLogRecords expected(
        {"Sorting layer index -1 out of bounds (3 sorting layers)", "Sorting layer index 3 out of bounds (3 sorting layers)"});
    // A sorting value is the index minus the default layer's index. With "Default" at index 1,
    // "Back" has value 0 - 1 = -1 and "Front" has 2 - 1 = 1.
    const TagManager& manager =
        *ReadBinary(StoredBytes().Texts({}).Texts(LayerList({})).SortingLayers({{"Back", 5}, {"Default", 0}, {"Front", 7}}).Get());
    ASSERT_EQ(manager.GetDefaultSortingLayerIndex(), 1);

    struct ValueCase
    {
        int value;
        uint32_t id;
        int index;
        const char* name;
    };
    // Values -2 and 2 lead to indices -1 and 3, outside the list. The fallback is ID 0 and index
    // 0, and index 0 is "Back" here, not the default layer.
    const ValueCase values[] = {
        // clang-format off
        {-2, 0, 0, kUnknownLayer}, {-1, 5, 0, "Back"}, {0, 0, 1, "Default"}, {1, 7, 2, "Front"}, {2, 0, 0, kUnknownLayer},
        // clang-format on
    };
    for (const ValueCase& entry : values)
    {
        SCOPED_TRACE(entry.value);
        EXPECT_EQ(manager.GetSortingLayerIDFromValue(entry.value), entry.id);
        EXPECT_EQ(manager.GetSortingLayerIndexFromValue(entry.value), entry.index);
        EXPECT_STREQ(manager.GetSortingLayerNameFromValue(entry.value).c_str(), entry.name);
    }

    struct IDCase
    {
        uint32_t id;
        int value;
        const char* name;
        bool valid;
    };
    // The unknown ID 6 gets value 0, the same as the default layer, so IsSortingLayerIDValid is
    // needed to tell them apart.
    const IDCase ids[] = {{5, -1, "Back", true}, {0, 0, "Default", true}, {7, 1, "Front", true}, {6, 0, kUnknownLayer, false}};
    for (const IDCase& entry : ids)
    {
        SCOPED_TRACE(entry.id);
        EXPECT_EQ(manager.GetSortingLayerValueFromID(entry.id), entry.value);
        EXPECT_STREQ(manager.GetSortingLayerNameFromID(entry.id).c_str(), entry.name);
        EXPECT_EQ(manager.IsSortingLayerIDValid(entry.id), entry.valid);
    }

    struct NameCase
    {
        const char* name;
        uint32_t id;
        int value;
    };
    // Names must match in full and by case. A name that isn't found gives ID 0 and value 0, the
    // same answer as for "Default".
    const NameCase names[] = {{"Back", 5, -1}, {"Front", 7, 1}, {"front", 0, 0}, {"Fron", 0, 0}, {"", 0, 0}};
    for (const NameCase& entry : names)
    {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(manager.GetSortingLayerIDFromName(String(entry.name)), entry.id);
        EXPECT_EQ(manager.GetSortingLayerValueFromName(String(entry.name)), entry.value);
    }

    for (int index : {-1, 3})
    {
        SCOPED_TRACE(index);
        EXPECT_STREQ(manager.GetSortingLayerName(index).c_str(), kUnknownLayer);
        // The capture starts after the name lookup, so the single record counted comes from
        // GetSortingLayerUniqueID.
        test::LogCapture capture;
        EXPECT_EQ(manager.GetSortingLayerUniqueID(index), 0u);
        EXPECT_EQ(capture.Records().size(), 1u);
    }
}

TEST_F(TagManagerTest, StoredSortingLayersGetADefaultLayerWhenTheyLackOne)
{
    struct Case
    {
        const char* label;
        std::vector<StoredBytes::Layer> stored;
        std::vector<StoredBytes::Layer> expected;
        int defaultIndex;
    };
    // A missing default is inserted at the front, which moves the stored entries up by one. With
    // two entries of ID 0 nothing is added or removed, and the first of them, at index 1, is the
    // default.
    const Case cases[] = {
        {"none stored", {}, {{"Default", 0}}, 0},
        {"no ID 0", {{"Back", 5}, {"Front", 7}}, {{"Default", 0}, {"Back", 5}, {"Front", 7}}, 0},
        {"two ID 0", {{"Back", 5}, {"Base", 0}, {"Other", 0}}, {{"Back", 5}, {"Base", 0}, {"Other", 0}}, 1},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.label);
        const TagManager& manager = *ReadBinary(StoredBytes().Texts({}).Texts(LayerList({})).SortingLayers(entry.stored).Get());
        EXPECT_EQ(SortingLayers(manager), entry.expected);
        EXPECT_EQ(manager.GetDefaultSortingLayerIndex(), entry.defaultIndex);
        // ID 0 is "Default" whatever its entry is called.
        EXPECT_STREQ(manager.GetSortingLayerNameFromID(0).c_str(), "Default");
    }
}

TEST_F(TagManagerTest, BinaryWriteStoresUserTagsInNumberOrderUpTo30000)
{
    TagManager* manager = Make();
    // Registered out of number order, so the expected bytes show that tags are written by number
    // and not in the order they were added.
    manager->RegisterDefaultTag(20001, String("Second"));
    manager->RegisterDefaultTag(20000, String("First"));
    manager->RegisterDefaultTag(20002, String(""));
    // 30000 is the last number that is written; 30001 and 19999 fall just outside the stored range
    // on either side.
    manager->RegisterDefaultTag(30000, String("Last"));
    manager->RegisterDefaultTag(30001, String("TooHigh"));
    manager->RegisterDefaultTag(19999, String("TooLow"));
    manager->RegisterDefaultLayer(12, String("Water Surface"));
    // Layer 3 is built-in but free, so it can be named by code, and the name is written like the
    // others.
    manager->RegisterDefaultLayer(3, String("Unnamed Builtin"));

    struct Case
    {
        uint32_t flags;
        std::vector<std::string> tags;
    };
    // Without flags the empty tag is written as an empty string and keeps its place in the list.
    // With file-local references it is left out, and "Last" moves from fourth to third.
    const Case cases[] = {
        {0, {"First", "Second", "", "Last"}},
        {kTransferOptionFileLocalReferences, {"First", "Second", "Last"}},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.flags);
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*manager, static_cast<TransferOptionFlags>(entry.flags));
        const dynamic_array<uint8_t> expected = StoredBytes()
                                                    .Texts(entry.tags)
                                                    .Texts(LayerList({{0, "Default"},
                                                                      {1, "TransparentFX"},
                                                                      {2, "Ignore Raycast"},
                                                                      // clang-format off
                                                                      {3, "Unnamed Builtin"}, {4, "Water"}, {5, "UI"}, {12, "Water Surface"}}))
                                                    // clang-format on
                                                    .SortingLayers({{"Default", 0}})
                                                    .Get();
        // Copied into std::vector so that gtest can compare the contents and print them when they
        // differ.
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), std::vector<uint8_t>(expected.begin(), expected.end()));
    }

    // Reading the written form back renumbers the tags from 20000 and keeps layer 3 built in.
    const TagManager& copy = *ReadBinary(test::WriteObjectBytes(*manager, kTransferOptionFileLocalReferences));
    // "Last" was 30000 and comes back as 20000 + 2, since the written list holds names and no
    // numbers. Tag numbers therefore don't survive a round trip when there are gaps between them.
    EXPECT_EQ(copy.StringToTag(String("Last")), 20002);
    EXPECT_EQ(copy.StringToTag(String("TooHigh")), -1);
    EXPECT_STREQ(copy.LayerToString(12).c_str(), "Water Surface");
    // The name of layer 3 is in the bytes, but the read takes names for user layers alone.
    EXPECT_STREQ(copy.LayerToString(3).c_str(), "");
}

TEST_F(TagManagerTest, TypeTreeDescribesTheThreeListsUnderVersionTwo)
{
    TagManager* manager = Make();
    TypeTree tree;
    test::BuildObjectTypeTree(*manager, tree);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ(root.FieldName(), "Base");
    EXPECT_STREQ(root.TypeName(), "TagManager");
    // The version sets this layout apart from the older one, which StoredTagLayout writes as
    // version 1.
    EXPECT_EQ(root.Node().version, 2);
    ASSERT_EQ(root.ChildCount(), 3);

    struct Field
    {
        const char* path;
        const char* type;
    };
    // A vector appears in the tree as an Array node with a data child that describes one element,
    // hence the ".Array.data" in the paths.
    const Field fields[] = {
        {"tags", "vector"},
        {"tags.Array.data", "string"},
        {"layers", "vector"},
        {"layers.Array.data", "string"},
        {"m_SortingLayers", "vector"},
        {"m_SortingLayers.Array.data", "SortingLayerEntry"},
        {"m_SortingLayers.Array.data.name", "string"},
        {"m_SortingLayers.Array.data.uniqueID", "unsigned int"},
    };
    for (const Field& field : fields)
    {
        SCOPED_TRACE(field.path);
        const TypeTreeCursor node = root.FindByPath(field.path);
        // ASSERT, because the next line asks the node for its type name.
        ASSERT_TRUE(node.IsValid());
        EXPECT_STREQ(node.TypeName(), field.type);
    }
    // Alignment is marked twice: on uniqueID itself, and on the entry as a sign that one of its
    // children aligns.
    EXPECT_NE(root.FindByPath("m_SortingLayers.Array.data").Node().metaFlags & kMetaFlagAnyChildAligns, 0u);
    EXPECT_NE(root.FindByPath("m_SortingLayers.Array.data.uniqueID").Node().metaFlags & kMetaFlagAlignBytes, 0u);
}

TEST_F(TagManagerTest, TolerantReadOfTheCurrentLayoutMatchesTheBinaryRead)
{
    TypeTree tree;
    // One tree serves both byte orders, since it describes the fields and not how their numbers
    // are stored.
    test::BuildObjectTypeTree(*Make(), tree);
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        // Layer 2 is built-in, so "Not Raycast" must be ignored here just as in the binary read.
        const dynamic_array<uint8_t> bytes = StoredBytes(bigEndian)
                                                 .Texts({"Enemy", "Pickup"})
                                                 .Texts(LayerList({{2, "Not Raycast"}, {8, "Ground"}, {30, "Far"}}))
                                                 .SortingLayers({{"Back", 5}, {"Default", 0}, {"Front", 0x01020304}})
                                                 .Get();
        TagManager* manager = Make();
        // The flag asks for a swap relative to the host, so the test counts on running on a
        // little-endian machine.
        const TransferOptionFlags flags = bigEndian ? kTransferOptionSwapEndianess : kTransferOptionNone;
        // All bits set is the result that stands for a failed read.
        EXPECT_NE(test::ReadObjectWithStoredTree(tree, bytes, *manager, flags), ~uint64_t(0));
        EXPECT_EQ(manager->StringToTag(String("Pickup")), 20001);
        EXPECT_STREQ(manager->LayerToString(2).c_str(), "Ignore Raycast");
        EXPECT_STREQ(manager->LayerToString(8).c_str(), "Ground");
        EXPECT_STREQ(manager->LayerToString(30).c_str(), "Far");
        // The ID has four different bytes, so a missed swap would show up as 0x04030201.
        EXPECT_EQ(SortingLayers(*manager), (std::vector<StoredBytes::Layer>{{"Back", 5}, {"Default", 0}, {"Front", 0x01020304}}));
        EXPECT_EQ(manager->GetSortingLayerValueFromID(0x01020304), 1);
    }
}

TEST_F(TagManagerTest, TolerantReadOfLayersStoredAsFieldsTakesUserLayersOnly)
{
    StoredTagLayout* stored = Make<StoredTagLayout>();
    stored->tags.push_back(String("Enemy"));
    // Layers 1 and 6 are built-in, one with a name and one without; neither stored name may get
    // through.
    stored->layerNames[1] = "Glass";
    stored->layerNames[6] = "Six";
    stored->layerNames[9] = "Enemies";
    stored->layerNames[31] = "Last";
    stored->sortingLayers.push_back(SortingLayerEntry("Back", 5));
    TypeTree tree;
    test::BuildObjectTypeTree(*stored, tree);
    // Checked before the read, so that the test can't pass on a tree that has the current layout
    // by mistake.
    ASSERT_EQ(tree.Root().Node().version, 1);
    ASSERT_TRUE(tree.Root().FindByPath("User Layer 9").IsValid());

    TagManager* manager = Make();
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*stored);
    EXPECT_NE(test::ReadObjectWithStoredTree(tree, bytes, *manager), ~uint64_t(0));
    EXPECT_EQ(manager->StringToTag(String("Enemy")), 20000);
    EXPECT_EQ(
        LayerNames(*manager),
        LayerList({{0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"}, {9, "Enemies"}, {31, "Last"}}));
    EXPECT_EQ(manager->StringToLayer(String("Enemies")), 9);
    EXPECT_EQ(manager->StringToLayer(String("Six")), -1);
    // The stored list held just ID 5, so the default layer is added in front here as in the binary
    // read.
    EXPECT_EQ(SortingLayers(*manager), (std::vector<StoredBytes::Layer>{{"Default", 0}, {"Back", 5}}));
}

TEST_F(TagManagerTest, TolerantReadRegistersNothingForListsThatWereNotStored)
{
    StoredTagLayout* stored = Make<StoredTagLayout>();
    // Must come before the tree is built and the bytes are written, or the two would describe the
    // full layout.
    stored->layout = StoredTagLayout::kSortingLayersOnly;
    stored->sortingLayers.push_back(SortingLayerEntry("Default", 0));
    stored->sortingLayers.push_back(SortingLayerEntry("Front", 7));
    TypeTree tree;
    test::BuildObjectTypeTree(*stored, tree);

    TagManager* manager = Make();
    // Shows that the read clears earlier tags even when the stored data has no tag list to replace
    // them.
    manager->RegisterDefaultTag(20000, String("Before"));
    test::LogCapture capture;
    EXPECT_NE(test::ReadObjectWithStoredTree(tree, test::WriteObjectBytes(*stored), *manager), ~uint64_t(0));
    EXPECT_TRUE(capture.Records().empty());
    EXPECT_EQ(manager->StringToTag(String("Before")), -1);
    // Not even the empty user-layer names are registered.
    EXPECT_EQ(manager->StringToLayer(String("")), -1);
    EXPECT_EQ(manager->GetSortingLayerValueFromID(7), 1);
}

TEST_F(TagManagerTest, TruncatedBytesLeaveTheManagerUsable)
{
    test::ExpectedLogRecords expected({"The file 'MemoryStream' is corrupted! Remove it and launch morix again!"});
    const dynamic_array<uint8_t> whole =
        StoredBytes().Texts({"Enemy", "Pickup"}).Texts(LayerList({{8, "Ground"}})).SortingLayers({{"Back", 5}}).Get();
    // The cuts fall at different depths: nothing at all; 6 bytes, inside the length of "Enemy"; 20
    // bytes (4 + 12 + 4), after the length of "Pickup" but before its characters; and the whole
    // without the ID of "Back".
    for (size_t size : {size_t(0), size_t(6), size_t(20), whole.size() - 4})
    {
        SCOPED_TRACE(size);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(whole.data(), whole.data() + size);
        TagManager* manager = Make();
        test::LogCapture capture;
        // The returned size is left unchecked: what matters is the state the manager is in
        // afterwards.
        test::ReadObjectBytes(bytes, *manager);
        EXPECT_EQ(manager->StringToTag(String("Player")), 6);
        EXPECT_STREQ(manager->LayerToString(4).c_str(), "Water");
        EXPECT_TRUE(manager->IsSortingLayerIDValid(0));
        // The default index has to point at a real entry with ID 0, even when the sorting layers
        // were cut off.
        EXPECT_EQ(manager->GetSortingLayers()[static_cast<size_t>(manager->GetDefaultSortingLayerIndex())].uniqueID, 0u);
    }
}

TEST_F(TagManagerTest, GetTagManagerAnswersOnlyForATagManagerInSlotTwo)
{
    Object* previous = GetGameManagerByIndex(kManagerSlotTagManager);
    TagManager* manager = Make();
    SetGameManagerByIndex(kManagerSlotTagManager, manager);
    EXPECT_EQ(GetTagManager(), manager);
    // Another kind of manager in the same slot: the answer must be null and not this object taken
    // for a TagManager.
    BuildSettings* other = Make<BuildSettings>();
    SetGameManagerByIndex(kManagerSlotTagManager, other);
    EXPECT_EQ(GetTagManager(), nullptr);
    SetGameManagerByIndex(kManagerSlotTagManager, nullptr);
    EXPECT_EQ(GetTagManager(), nullptr);
    // Puts back what the slot held, so that later tests find it unchanged. The checks above are
    // EXPECTs, so a failing one doesn't skip this line.
    SetGameManagerByIndex(kManagerSlotTagManager, previous);
}

TEST(TagManagerClass, IsAConcreteGlobalManagerWithClassID78)
{
    const TypeRecord* type = FindTypeByName("TagManager");
    // ASSERT, because the lines below read through the pointer.
    ASSERT_EQ(type, TagManager::GetStaticTypeRecord());
    EXPECT_EQ(type->classID, 78);
    EXPECT_EQ(type->base, GlobalGameManager::GetStaticTypeRecord());
    // A factory is what lets the type be produced, so this is the check that the class is
    // concrete.
    EXPECT_NE(type->factory, nullptr);
    EXPECT_EQ(GetManagerContext().managerTypes[kManagerSlotTagManager], type);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
