/*
 * Checks how a GameObject is written and read back as raw bytes, as JSON, through a type tree and
 * from older stored layouts. The fixture builds one source object with known values and two
 * components; most tests write it, or a hand-made image, and read the result into a second object.
 * Within one process the stored references are instance IDs, so a copy ends up pointing at the
 * source's own components and has to drop those links before clean-up. The last test goes further
 * and loads objects from an asset file, where references are path IDs.
 */
#include "Runtime/SceneContent/GameObjects/GameObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/Json/JsonObjectConversion.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Tests/Fixtures/LoadedGameObjectFile.h"
#include "Runtime/SceneContent/Tests/Fixtures/RecordingComponents.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RecordingComponent;

// Adds the value's memory bytes with no alignment or padding. The template argument fixes the
// width on disk, so callers spell it out: Append<uint16_t>(fields, 3) adds two bytes where a plain
// 3 would add four.
template<class T>
void Append(std::vector<uint8_t>& bytes, T value)
{
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

class GameObjectTransferTest : public testing::Test
{
protected:
    // Every value differs from the default of a new object, so a field lost on the way shows up.
    // The two-letter name also makes the padding after a string visible.
    void SetUp() override
    {
        m_Source = m_Builder.MakeGameObject("ab", true);
        m_First = m_Builder.Append<RecordingComponent>(*m_Source, "first");
        m_Second = m_Builder.Append<RecordingComponent>(*m_Source, "second");
        m_Source->SetLayer(7);
        m_Source->SetTag(3);
    }

    test::GameObjectBuilder m_Builder;
    GameObject* m_Source = nullptr;
    RecordingComponent* m_First = nullptr;
    RecordingComponent* m_Second = nullptr;
};

TEST_F(GameObjectTransferTest, BinaryFormListsComponentsThenLayerNameTagAndActivity)
{
    std::vector<uint8_t> fields;
    Append<uint32_t>(fields, 7);
    Append<int32_t>(fields, 2);
    // The name is its length, 2, then two characters and two zero bytes that bring it to a
    // multiple of four.
    fields.insert(fields.end(), {'a', 'b', 0, 0});
    Append<uint16_t>(fields, 3);
    // The activity takes one byte and nothing follows it: 4 + 4 + 4 + 2 + 1 = 15 bytes in all.
    fields.push_back(1);

    std::vector<uint8_t> linked;
    Append<int32_t>(linked, 2);
    for (Component* component : {static_cast<Component*>(m_First), static_cast<Component*>(m_Second)})
    {
        // A reference is four bytes of instance ID and eight bytes of zero. The full form is thus
        // 4 + 2 * 12 + 15 = 43 bytes.
        Append<int32_t>(linked, component->GetInstanceID());
        Append<int64_t>(linked, 0);
    }
    linked.insert(linked.end(), fields.begin(), fields.end());

    struct Case
    {
        TransferOptionFlags flags;
        const std::vector<uint8_t>* expected;
    };
    // Without component links the whole list disappears, its count included, so the form starts
    // directly with the layer.
    const Case cases[] = {{kTransferOptionNone, &linked}, {kTransferOptionNoComponentLinks, &fields}};
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.flags);
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*m_Source, entry.flags);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), *entry.expected);
    }
}

// As a single object to JSON: the component list is left out, the rest is written by name
// and read back into another game object.
TEST_F(GameObjectTransferTest, JsonFormLeavesTheComponentsOutAndReadsBackByName)
{
    String text;
    ObjectToJson(m_Source, text, false, kTransferOptionNone);
    // The whole text is compared, so field order and the version entry are fixed as well. No
    // component field may appear.
    EXPECT_STREQ(text.c_str(), R"({"serializedVersion":"5","m_Layer":7,"m_Name":"ab","m_Tag":3,"m_IsActive":true})");

    // Starts with another name and inactive, so the matching values afterwards must come from the
    // text.
    GameObject* copy = m_Builder.MakeGameObject("other", false);
    String error;
    ASSERT_TRUE(JsonToObjectOverwrite(text.c_str(), *copy, error, kTransferOptionNone)) << error.c_str();
    EXPECT_STREQ(copy->GetName(), "ab");
    EXPECT_EQ(copy->GetLayer(), 7u);
    EXPECT_EQ(copy->GetTag(), 3u);
    EXPECT_EQ(copy->GetComponentCount(), 0);
}

TEST_F(GameObjectTransferTest, BinaryReadResolvesComponentsAndRecomputesTypeIndices)
{
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*m_Source);
    GameObject* copy = m_Builder.MakeGameObject("copy", false);
    // The returned size equals the input size: the read consumes all of the bytes and stops
    // exactly at the end.
    EXPECT_EQ(test::ReadObjectBytes(bytes, *copy), bytes.size());
    ASSERT_EQ(copy->GetComponentCount(), 2);
    EXPECT_EQ(copy->GetComponentPtrAtIndex(0), m_First);
    // The bytes hold no type index, only the reference, so the reader has to work the index out
    // from the component it finds.
    EXPECT_EQ(copy->GetComponentTypeIndexAtIndex(1), static_cast<int32_t>(RecordingComponent::GetStaticTypeRecord()->typeIndex));
    EXPECT_EQ(copy->GetLayer(), 7u);
    EXPECT_STREQ(copy->GetName(), "ab");
    EXPECT_EQ(copy->GetTag(), 3u);
    EXPECT_TRUE(copy->IsActive());
    // The copy only refers to the source's components; it does not own them.
    copy->GetComponentContainerInternal().clear();
}

TEST_F(GameObjectTransferTest, ReferenceToSomethingOtherThanAComponentBecomesAnEmptyPair)
{
    std::vector<uint8_t> stored;
    Append<int32_t>(stored, 1);
    // The ID is valid and names a living object, but that object is a game object, not a
    // component.
    Append<int32_t>(stored, m_Source->GetInstanceID());
    Append<int64_t>(stored, 0);
    // Eleven zero bytes complete the record: four for the layer, four for an empty name's length,
    // two for the tag and one for the activity.
    const std::vector<uint8_t> rest = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    stored.insert(stored.end(), rest.begin(), rest.end());
    const dynamic_array<uint8_t> bytes(stored.data(), stored.data() + stored.size());
    GameObject* copy = m_Builder.MakeGameObject("copy", true);
    test::ReadObjectBytes(bytes, *copy);
    // The entry is kept with no component in it rather than dropped, so the count still matches
    // the stored one.
    ASSERT_EQ(copy->GetComponentCount(), 1);
    EXPECT_EQ(copy->GetComponentPtrAtIndex(0), nullptr);
    // The copy was made active, so false can only come from the stored zero.
    EXPECT_FALSE(copy->IsActive());
    copy->GetComponentContainerInternal().clear();
}

TEST_F(GameObjectTransferTest, ReadWithoutComponentLinksLeavesTheListUntouched)
{
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*m_Source, kTransferOptionNoComponentLinks);
    GameObject* copy = m_Builder.MakeGameObject("copy", false);
    RecordingComponent* own = m_Builder.Append<RecordingComponent>(*copy, "own");
    // Reader and writer must use the same flag. The bytes begin with the layer here, and a reader
    // that expected a list would take that 7 for a component count.
    EXPECT_EQ(test::ReadObjectBytes(bytes, *copy, kTransferOptionNoComponentLinks), bytes.size());
    ASSERT_EQ(copy->GetComponentCount(), 1);
    EXPECT_EQ(copy->GetComponentPtrAtIndex(0), own);
    EXPECT_STREQ(copy->GetName(), "ab");
}

TEST_F(GameObjectTransferTest, TypeTreeDescribesTheFieldsInOrderAndReadsBackByName)
{
    // The tree describes type, name and order of the stored fields, which lets a reader match them
    // by name instead of relying on position.
    TypeTree tree;
    test::BuildObjectTypeTree(*m_Source, tree);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ(root.TypeName(), "GameObject");
    EXPECT_EQ(root.Node().version, 5);
    struct Field
    {
        const char* name;
        const char* type;
    };
    const Field fields[] = {
        {"m_Component", "vector"}, {"m_Layer", "unsigned int"}, {"m_Name", "string"}, {"m_Tag", "UInt16"}, {"m_IsActive", "bool"}};
    // The count is asserted first because the loop below steps through exactly five siblings.
    ASSERT_EQ(root.ChildCount(), 5);
    TypeTreeCursor child = root.FirstChild();
    for (const Field& field : fields)
    {
        EXPECT_STREQ(child.FieldName(), field.name);
        EXPECT_STREQ(child.TypeName(), field.type);
        child = child.NextSibling();
    }
    const TypeTreeCursor components = root.FirstChild();
    // Both bits of 0x41 must be set; other bits may be set too without failing the check.
    EXPECT_EQ(components.Node().metaFlags & 0x41u, 0x41u);
    // Steps from the vector to the description of one element, whose single checked child is the
    // component reference.
    const TypeTreeCursor pair = components.ArrayData();
    EXPECT_STREQ(pair.TypeName(), "ComponentPair");
    EXPECT_STREQ(pair.FirstChild().FieldName(), "component");
    EXPECT_STREQ(pair.FirstChild().TypeName(), "PPtr<Component>");

    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*m_Source);
    GameObject* copy = m_Builder.MakeGameObject("copy", false);
    EXPECT_NE(test::ReadObjectWithStoredTree(tree, bytes, *copy), ~uint64_t(0));
    ASSERT_EQ(copy->GetComponentCount(), 2);
    EXPECT_EQ(copy->GetComponentPtrAtIndex(1), m_Second);
    EXPECT_STREQ(copy->GetName(), "ab");
    EXPECT_EQ(copy->GetTag(), 3u);
    EXPECT_TRUE(copy->IsActive());
    // Drops the borrowed links, as the components belong to the source object.
    copy->GetComponentContainerInternal().clear();
}

// A game object as older versions stored it: component entries are {class ID, component}
// pairs, the layout version is the one given.
struct StoredPair
{
    int32_t first = 0;
    PPtr<Component> second;

    // This name ends up in the type tree as the element type, where the current layout has
    // ComponentPair.
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls is the stored order: four bytes of class ID, then twelve of
        // reference, 16 bytes a pair.
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// Writes the same five field names in the same order as GameObject, but with pairs as list entries
// and a version chosen by the test. Reading its image into a real GameObject exercises the
// conversion, which finds the fields by name.
struct OlderGameObject
{
    // Has to be set before the stored image is built, since the version goes into the tree made
    // from this object.
    int version = 4;
    dynamic_array<StoredPair> m_Component;
    uint32_t m_Layer = 0;
    String m_Name;
    uint16_t m_Tag = 0;
    bool m_IsActive = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_Component, "m_Component", kMetaFlagCollectedReference | kMetaFlagHiddenPart);
        transfer.Transfer(m_Layer, "m_Layer");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Tag, "m_Tag");
        transfer.Transfer(m_IsActive, "m_IsActive");
    }

    // Takes the two IDs as given and checks neither. Tests rely on this to store null entries and
    // references to things that are no components.
    void AddEntry(int32_t classID, InstanceID instanceID)
    {
        StoredPair pair;
        pair.first = classID;
        pair.second = PPtr<Component>::FromInstanceID(instanceID);
        m_Component.push_back(pair);
    }
};

TEST_F(GameObjectTransferTest, OlderPairLayoutAppendsTheEntriesThatNameComponents)
{
    OlderGameObject stored;
    // Of the four entries only the first and the last refer to components. Class ID 9999 must not
    // stop the last one from being accepted.
    stored.AddEntry(114, m_Second->GetInstanceID());
    stored.AddEntry(4, m_Source->GetInstanceID());
    stored.AddEntry(0, 0);
    stored.AddEntry(9999, m_First->GetInstanceID());
    stored.m_Layer = 5;
    stored.m_Name = "older";
    stored.m_Tag = 2;
    stored.m_IsActive = true;
    // Holds both the tree and the bytes; the two references below are valid only as long as it
    // lives.
    test::StoredLayoutImage storedImage(stored, "GameObject");
    const TypeTree& tree = storedImage.tree;
    dynamic_array<uint8_t>& bytes = storedImage.bytes;
    EXPECT_STREQ(tree.Root().FirstChild().ArrayData().TypeName(), "pair");

    GameObject* copy = m_Builder.MakeGameObject("copy", false);
    RecordingComponent* own = m_Builder.Append<RecordingComponent>(*copy, "own");
    EXPECT_EQ(test::ReadObjectWithStoredTree(tree, bytes, *copy), bytes.size());
    // The game object itself and the null entry name no component; the class IDs are not used.
    ASSERT_EQ(copy->GetComponentCount(), 3);
    EXPECT_EQ(copy->GetComponentPtrAtIndex(0), own);
    EXPECT_EQ(copy->GetComponentPtrAtIndex(1), m_Second);
    EXPECT_EQ(copy->GetComponentPtrAtIndex(2), m_First);
    EXPECT_EQ(copy->GetComponentTypeIndexAtIndex(2), static_cast<int32_t>(RecordingComponent::GetStaticTypeRecord()->typeIndex));
    EXPECT_EQ(copy->GetLayer(), 5u);
    EXPECT_STREQ(copy->GetName(), "older");
    EXPECT_EQ(copy->GetTag(), 2);
    EXPECT_TRUE(copy->IsActive());
    // Cuts the list back to the copy's own component. That drops the two borrowed links and gives
    // the next read a known starting point.
    copy->GetComponentContainerInternal().resize(1);

    // Without component links the stored pairs are not read at all.
    EXPECT_EQ(test::ReadObjectWithStoredTree(tree, bytes, *copy, kTransferOptionNoComponentLinks), bytes.size());
    ASSERT_EQ(copy->GetComponentCount(), 1);
    EXPECT_EQ(copy->GetComponentPtrAtIndex(0), own);
}

TEST_F(GameObjectTransferTest, OlderPairLayoutWithACountBeyondTheDataReadsNoEntries)
{
    test::ExpectedLogRecords expected({"The file 'MemoryStream' is corrupted! Remove it and launch morix again!"});
    OlderGameObject stored;
    stored.AddEntry(114, m_First->GetInstanceID());
    test::StoredLayoutImage storedImage(stored, "GameObject");
    const TypeTree& tree = storedImage.tree;
    dynamic_array<uint8_t>& bytes = storedImage.bytes;
    // The image really holds one pair, but the count now claims 1073741824. At 16 bytes each that
    // would be 16 GiB, so the count has to be checked against the data before memory is set aside.
    const int32_t hostileCount = 1 << 30;
    // The component list is the first field, so its count occupies the first four bytes.
    std::memcpy(bytes.data(), &hostileCount, sizeof(hostileCount));

    GameObject* copy = m_Builder.MakeGameObject("copy", false);
    test::ReadObjectWithStoredTree(tree, bytes, *copy);
    // Not even the one pair that is present is taken: the list is given up as a whole.
    EXPECT_EQ(copy->GetComponentCount(), 0);
}

TEST_F(GameObjectTransferTest, OldestLayoutsReadPersistentGameObjectsAsActive)
{
    struct Case
    {
        int version;
        bool persistent;
        bool expectedActive;
    };
    // The stored activity is false in all cases. Versions 2 and 3 override it with true for a
    // persistent object; a run-time object, or version 4 and later, gets the stored value.
    const Case cases[] = {{3, true, true}, {2, true, true}, {3, false, false}, {4, true, false}, {5, true, false}};
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << entry.version << (entry.persistent ? " persistent" : " run-time"));
        OlderGameObject stored;
        stored.version = entry.version;
        stored.m_IsActive = false;
        test::StoredLayoutImage storedImage(stored, "GameObject");
        const TypeTree& tree = storedImage.tree;
        dynamic_array<uint8_t>& bytes = storedImage.bytes;
        // Made active, so each expected false must come from the read itself.
        GameObject* copy = m_Builder.MakeGameObject("copy", true);
        // Set before the read, because the conversion looks at persistence while it handles the
        // activity.
        copy->SetPersistent(entry.persistent);
        test::ReadObjectWithStoredTree(tree, bytes, *copy);
        copy->SetPersistent(false);
        EXPECT_EQ(copy->IsActive(), entry.expectedActive);
    }
}

// Little-endian stored bytes with file-local references.
class StoredBytes
{
public:
    // Returns the object itself so that calls can be chained. The type argument sets the number of
    // bytes, and no padding is added between values.
    template<class T>
    StoredBytes& Put(T value)
    {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        m_Bytes.insert(m_Bytes.end(), raw, raw + sizeof(T));
        return *this;
    }
    // File ID 0 means the same file, and the path ID picks the object in it; path ID 0 is the null
    // reference. This takes 12 bytes.
    StoredBytes& Reference(int64_t pathID) { return Put<int32_t>(0).Put<int64_t>(pathID); }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

// Adds nothing to the base fixture; it only gives the test below a suite name of its own.
class LoadedOlderGameObjectTest : public test::LoadedGameObjectTest
{
};

TEST_F(LoadedOlderGameObjectTest, PairLayoutInAFileResolvesLaterObjectsAndOldPrefabsBecomeActive)
{
    // The type trees of a transform and of a component with nothing but its link.
    TypeTree transformTree;
    TypeTree componentTree;
    // These objects serve as models for the two trees and are deleted before any file is loaded.
    // The trees stay behind in the locals.
    GameObject* sample = m_Builder.MakeNode("sample");
    GenerateTypeTree(*sample->QueryTransform(), transformTree, kTransferOptionNone);
    GenerateTypeTree(*m_Builder.Append<RecordingComponent>(*sample, "sample"), componentTree, kTransferOptionNone);
    m_Builder.DeleteAll();

    struct Case
    {
        int version;
        test::LoadKind kind;
        bool expectedActive;
    };
    // Version 3 turns a prefab active although the file says inactive, but leaves a scene object
    // alone. Version 4 keeps the stored value for a prefab too.
    const Case cases[] = {{4, test::LoadKind::kPrefab, false}, {3, test::LoadKind::kPrefab, true}, {3, test::LoadKind::kScene, false}};
    // Gives each pass a file name of its own, so no case can meet the file of another.
    int fileNumber = 0;
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << entry.version << " " << test::LoadKindName(entry.kind));
        // Path 1: the game object listing {114, path 2} and {4, path 3}; the stored class IDs
        // are not what the objects are.
        OlderGameObject stored;
        stored.version = entry.version;
        // The IDs are zero for now. References in a file are path IDs, which AddEntry cannot
        // express, so the loop below writes them into the finished bytes.
        stored.AddEntry(114, 0);
        stored.AddEntry(4, 0);
        stored.m_Name = "older";
        stored.m_IsActive = false;
        test::StoredLayoutImage storedImage(stored, "GameObject");
        const TypeTree& gameObjectTree = storedImage.tree;
        dynamic_array<uint8_t>& gameObjectBytes = storedImage.bytes;
        for (int64_t k = 0; k < 2; ++k)
        {
            // Each stored pair: int32 class ID, int32 file ID, int64 path ID.
            const int32_t fileID = 0;
            const int64_t pathID = 2 + k;
            // Skips the four-byte count, the earlier pairs and the class ID. For k = 0 the file ID
            // is at byte 8 and the path ID at 12; for k = 1 they are at 24 and 28.
            std::memcpy(gameObjectBytes.data() + 4 + 16 * k + 4, &fileID, sizeof(fileID));
            std::memcpy(gameObjectBytes.data() + 4 + 16 * k + 8, &pathID, sizeof(pathID));
        }
        StoredBytes transform;
        // Points back at the game object at path 1, so the link exists in both directions.
        transform.Reference(1);
        // Identity rotation (0, 0, 0, 1), then a zero position, then a scale of one on each axis.
        for (float value : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f})
            transform.Put(value);
        // No children and no parent.
        transform.Put<int32_t>(0).Reference(0);
        StoredBytes component;
        component.Reference(1);

        AssetFileWriter writer;
        AssetFileTypeDesc gameObjectType;
        // The object table carries the real class IDs. These decide what gets created, not the
        // numbers inside the pairs.
        gameObjectType.classID = GameObject::GetStaticTypeRecord()->classID;
        gameObjectType.tree = &gameObjectTree;
        AssetFileTypeDesc transformType;
        transformType.classID = Transform::GetStaticTypeRecord()->classID;
        transformType.tree = &transformTree;
        AssetFileTypeDesc componentType;
        componentType.classID = RecordingComponent::GetStaticTypeRecord()->classID;
        componentType.tree = &componentTree;
        // The last argument is the path ID, and the call must hand the same one back. The
        // references written above already depend on these objects having paths 1, 2 and 3.
        ASSERT_EQ(writer.AddObjectData(writer.AddType(gameObjectType), gameObjectBytes.data(), gameObjectBytes.size(), 1), 1);
        ASSERT_EQ(writer.AddObjectData(writer.AddType(transformType), transform.Bytes().data(), transform.Bytes().size(), 2), 2);
        ASSERT_EQ(writer.AddObjectData(writer.AddType(componentType), component.Bytes().data(), component.Bytes().size(), 3), 3);
        const std::string path = WriteFile(writer, "older_" + std::to_string(fileNumber++) + ".assets");

        test::LogCapture log;
        // The IDs come back in path order: the game object, the transform, the component. The game
        // object is stored first, so its references point to objects that come later in the file.
        const std::vector<InstanceID> ids = Load(path, 3, entry.kind);
        GameObject* loaded = Find<GameObject>(ids[0]);
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->GetComponentCount(), 2);
        EXPECT_EQ(loaded->GetComponentPtrAtIndex(0), Find<Transform>(ids[1]));
        // The pair said 114 and the object is a transform, so the cached index has to come from
        // the object itself.
        EXPECT_EQ(loaded->GetComponentTypeIndexAtIndex(0), static_cast<int32_t>(Transform::GetStaticTypeRecord()->typeIndex));
        EXPECT_EQ(loaded->GetComponentPtrAtIndex(1), Find<RecordingComponent>(ids[2]));
        EXPECT_STREQ(loaded->GetName(), "older");
        EXPECT_EQ(loaded->IsActive(), entry.expectedActive);
        // The load may log other records, but none of type error; a failure prints the text of the
        // record.
        for (const test::CapturedRecord& record : log.Records())
            EXPECT_NE(record.type, kLogTypeError) << record.message;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
