// The director's identity and stored form: the class record and defaults, the binary layout
// against bytes written out by hand, the reference table sorted after every read, stored counts
// that cannot fit, the type tree, the upgrades of versions 1 and 2, files written by the asset
// writer (with and without type trees) loaded back, and the consistency check.
#include "Modules/Director/PlayableDirector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/LoadedGameObjectFile.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Builds the director through the type registry, as the game object helper below does, not with a
// constructor call. The caller owns the result and must hand it to Object::Delete. The static_cast
// holds because the type record passed in is PlayableDirector's own.
PlayableDirector* ProduceDirector()
{
    Object* made = ProduceObject(PlayableDirector::GetStaticTypeRecord(), PlayableDirector::GetStaticTypeRecord(), 0, kMemBaseObject,
                                 CreationMode::kRegister);
    // Reset runs before the pointer is handed out, so each test starts from the state that
    // ClassRecordAndDefaults lists.
    made->Reset();
    return static_cast<PlayableDirector*>(made);
}

GameObject* ProduceGameObject()
{
    Object* made = ProduceObject(GameObject::GetStaticTypeRecord(), GameObject::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    made->Reset();
    return static_cast<GameObject*>(made);
}

// Little-endian bytes as the layout lays them out.
struct Bytes
{
    // Grows at the end only, so the order of the Put calls is the order of the bytes.
    std::vector<uint8_t> data;
    // The width written is sizeof(T), not the width of the argument's own type, which is why the
    // callers spell out T: Put<int64_t>(0) gives eight bytes, while a plain Put(0) would give the
    // size of an int.
    template<class T>
    Bytes& Put(T value)
    {
        uint8_t raw[sizeof(T)];
        // Copies the value's bytes as they lie in memory, with no padding before or after;
        // alignment bytes have to be put in by hand.
        std::memcpy(raw, &value, sizeof(T));
        data.insert(data.end(), raw, raw + sizeof(T));
        return *this;
    }
    // A reference written without file-local references: the instance ID, then path 0.
    Bytes& Reference(InstanceID id) { return Put<int32_t>(id).Put<int64_t>(0); }
    // Copies the bytes into the container type that the read helpers take. The end pointer is one
    // past the last byte.
    dynamic_array<uint8_t> Array() const
    {
        dynamic_array<uint8_t> bytes;
        bytes.assign(data.data(), data.data() + data.size());
        return bytes;
    }
};

// Enabled, no asset, state 0, wrap 1, manual updates, initial time 2.5; the bindings and the
// references as given (ids then instance IDs), in stored order.
Bytes DirectorBytes(const std::vector<std::pair<InstanceID, InstanceID>>& bindings, const std::vector<std::pair<int32_t, InstanceID>>& references)
{
    // With empty lists the result is 44 bytes: 4 for the flag and its padding, 12 for the asset,
    // 12 for the three ints, 8 for the double and 4 for each of the two counts. A binding adds 24
    // bytes and a reference 16.
    Bytes bytes;
    // The flag takes one byte; three zero bytes bring the asset reference to offset 4.
    bytes.Put<uint8_t>(1).Put<uint8_t>(0).Put<uint8_t>(0).Put<uint8_t>(0);
    bytes.Reference(0);
    // The double starts at offset 28, straight after the ints: the stored form does not pad it to
    // a multiple of 8.
    bytes.Put<int32_t>(0).Put<int32_t>(1).Put<int32_t>(3).Put<double>(2.5);
    // Each list is a 32-bit count followed by its elements. An empty list is still written, as a
    // count of 0.
    bytes.Put<int32_t>(static_cast<int32_t>(bindings.size()));
    for (const auto& binding : bindings)
        bytes.Reference(binding.first).Reference(binding.second);
    bytes.Put<int32_t>(static_cast<int32_t>(references.size()));
    for (const auto& reference : references)
        bytes.Put<int32_t>(reference.first).Reference(reference.second);
    return bytes;
}

// Returns the ids in the order the table holds them and does not sort, so a comparison with a
// sorted list tests the table itself.
std::vector<int32_t> ReferenceIDs(const PlayableDirector& director)
{
    std::vector<int32_t> ids;
    for (size_t i = 0; i < director.GetExposedReferences().size(); ++i)
        ids.push_back(director.GetExposedReferences()[i].id);
    return ids;
}

TEST(PlayableDirectorTransfer, ClassRecordAndDefaults)
{
    const TypeRecord* type = PlayableDirector::GetStaticTypeRecord();
    EXPECT_EQ(type->classID, 320);
    EXPECT_STREQ(type->className, "PlayableDirector");
    EXPECT_STREQ(type->module, "Director");
    EXPECT_EQ(type->base, Behaviour::GetStaticTypeRecord());
    // A pinned figure: a change to the size in the record fails here even when the stored form
    // stays the same.
    EXPECT_EQ(type->size, 264);
    // Compares pointers, not contents: the lookup by name must give the very record that the class
    // hands out.
    EXPECT_EQ(FindTypeByName("PlayableDirector"), type);

    PlayableDirector* director = ProduceDirector();
    EXPECT_EQ(director->GetPlayableAssetID(), 0);
    EXPECT_EQ(director->GetInitialState(), 1);
    EXPECT_EQ(director->GetWrapMode(), 2);
    EXPECT_EQ(director->GetTimeUpdateMode(), 1);
    EXPECT_EQ(director->GetInitialTime(), 0.0);
    EXPECT_EQ(director->GetTime(), 0.0);
    EXPECT_EQ(director->GetStoredPlayState(), 1);
    EXPECT_TRUE(director->GetSceneBindings().empty());
    EXPECT_EQ(director->GetExposedReferences().size(), 0u);
    // A director that has only been produced and reset has no graph yet, so neither the graph
    // handle nor the root playable handle is valid.
    EXPECT_FALSE(PlayableGraph::IsValidHandle(director->GetGraphHandle()));
    EXPECT_FALSE(director->GetRootPlayableHandle().IsValid());
    EXPECT_EQ(director->GetReservedKind(), 3);
    Object::Delete(director);
}

TEST(PlayableDirectorTransfer, BinaryWriteMatchesTheLayoutByHand)
{
    GameObject* key = ProduceGameObject();
    GameObject* value = ProduceGameObject();
    PlayableDirector* director = ProduceDirector();
    // State 0, wrap mode 1, update mode 3 and time 2.5 all differ from the defaults 1, 2, 1 and
    // 0.0. A field left out of the write or the read would therefore show up as a mismatch.
    director->SetInitialState(0);
    director->SetWrapMode(DirectorWrapMode::Loop);
    director->SetTimeUpdateMode(GraphTimeUpdateMode::Manual);
    director->SetInitialTime(2.5);
    director->SetGenericBinding(key, value);
    director->SetReferenceValue(7, key);
    // A null value does not drop the entry: id -3 stays in the table with instance ID 0 and is
    // written like the others.
    director->SetReferenceValue(-3, nullptr);

    // With this option the stored form begins at the enabled flag, which is also the first row in
    // the type tree test.
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*director, kTransferOptionNoComponentLinks);
    // The ids were set as 7, then -3, but are expected as -3, then 7, because the table is written
    // in ascending order of id. With one binding and two references the whole object is 44 + 24 +
    // 32 = 100 bytes.
    const Bytes expected = DirectorBytes({{key->GetInstanceID(), value->GetInstanceID()}}, {{-3, 0}, {7, key->GetInstanceID()}});
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.data);

    PlayableDirector* read = ProduceDirector();
    // The returned size must equal the whole buffer, so a read that stops early fails even if the
    // fields checked below happen to match.
    EXPECT_EQ(test::ReadObjectBytes(written, *read, kTransferOptionNoComponentLinks), written.size());
    EXPECT_EQ(read->GetInitialState(), 0);
    EXPECT_EQ(read->GetWrapMode(), 1);
    EXPECT_EQ(read->GetTimeUpdateMode(), 3);
    EXPECT_EQ(read->GetInitialTime(), 2.5);
    // An assertion rather than an expectation, because the next line indexes element 0.
    ASSERT_EQ(read->GetSceneBindings().size(), 1u);
    EXPECT_EQ(read->GetSceneBindings()[0].value.GetInstanceID(), value->GetInstanceID());
    EXPECT_EQ(ReferenceIDs(*read), (std::vector<int32_t>{-3, 7}));
    // The element type is spelled out because a bare braced list of PlayableDirector and
    // GameObject pointers has no single type to deduce.
    for (Object* object : std::initializer_list<Object*>{read, director, key, value})
        Object::Delete(object);
}

// Entries stored out of order are held sorted after the binary and the tolerant read.
TEST(PlayableDirectorTransfer, EveryReadSortsTheReferenceTable)
{
    // The ids 7, -3, 5 are neither ascending nor descending, so simply keeping or reversing the
    // stored order would not give -3, 5, 7.
    const dynamic_array<uint8_t> bytes = DirectorBytes({}, {{7, 0}, {-3, 0}, {5, 0}}).Array();
    PlayableDirector* binary = ProduceDirector();
    test::ReadObjectBytes(bytes, *binary, kTransferOptionNoComponentLinks);
    EXPECT_EQ(ReferenceIDs(*binary), (std::vector<int32_t>{-3, 5, 7}));

    TypeTree tree;
    // The tree describes the current layout, so the second read goes by the stored tree over the
    // very bytes that the binary read took.
    test::BuildObjectTypeTree(*binary, tree, kTransferOptionNoComponentLinks);
    PlayableDirector* tolerant = ProduceDirector();
    // The tolerant read must account for every byte too, here 44 + 3 * 16 = 92.
    EXPECT_EQ(test::ReadObjectWithStoredTree(tree, bytes, *tolerant, kTransferOptionNoComponentLinks), bytes.size());
    EXPECT_EQ(ReferenceIDs(*tolerant), (std::vector<int32_t>{-3, 5, 7}));
    EXPECT_EQ(tolerant->GetTimeUpdateMode(), 3);
    Object::Delete(binary);
    Object::Delete(tolerant);
}

// A count beyond the bytes left is refused with an error: no binding is made of it.
TEST(PlayableDirectorTransfer, CountsBeyondTheStoredBytesAreRefused)
{
    Bytes bytes = DirectorBytes({}, {});
    // Cuts off the two trailing counts of 4 bytes each, leaving the 36 bytes up to the end of the
    // initial time, so that other counts can be put in their place.
    bytes.data.resize(bytes.data.size() - 8);
    // 100000 bindings would need 2,400,000 bytes, but only the 4 bytes of the reference count
    // follow.
    bytes.Put<int32_t>(100000).Put<int32_t>(0);
    PlayableDirector* director = ProduceDirector();
    // Must exist before the read, so that the error logged during the read lands in its records.
    test::LogCapture log;
    test::ReadObjectBytes(bytes.Array(), *director, kTransferOptionNoComponentLinks);
    EXPECT_FALSE(log.Records().empty());
    EXPECT_TRUE(director->GetSceneBindings().empty());
    EXPECT_EQ(director->GetExposedReferences().size(), 0u);
    Object::Delete(director);
}

TEST(PlayableDirectorTransfer, TypeTreeDescribesVersionThree)
{
    PlayableDirector* director = ProduceDirector();
    TypeTree tree;
    test::BuildObjectTypeTree(*director, tree, kTransferOptionNoComponentLinks);
    // The tree describes the class and not this one object, so it is examined after the director
    // is gone.
    Object::Delete(director);
    EXPECT_STREQ(tree.Root().TypeName(), "PlayableDirector");
    // A change of the stored layout that raises the version has to be followed here and in the
    // list of rows below.
    EXPECT_EQ(tree.Root().Node().version, 3);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    std::vector<std::string> described;
    // Starts at 1 because row 0 is the root, whose type name and version are checked above.
    for (size_t i = 1; i < rows.size(); ++i)
        described.push_back(std::to_string(rows[i].depth) + " " + rows[i].name + " " + rows[i].type);
    // Depth, name and type of each node in stored order. The key of a reference is a node of type
    // string that holds a single int, which is why DirectorBytes writes just four bytes for it.
    const std::vector<std::string> expected = {
        "1 m_Enabled UInt8",
        "1 m_PlayableAsset PPtr<Object>",
        "2 m_FileID int",
        "2 m_PathID SInt64",
        "1 m_InitialState int",
        "1 m_WrapMode int",
        "1 m_DirectorUpdateMode int",
        "1 m_InitialTime double",
        "1 m_SceneBindings vector",
        "2 Array Array",
        "3 size int",
        "3 data DirectorGenericBinding",
        "4 key PPtr<Object>",
        "5 m_FileID int",
        "5 m_PathID SInt64",
        "4 value PPtr<Object>",
        "5 m_FileID int",
        "5 m_PathID SInt64",
        "1 m_ExposedReferences ExposedReferenceTable",
        "2 m_References map",
        "3 Array Array",
        "4 size int",
        "4 data pair",
        "5 first string",
        "6 id int",
        "5 second PPtr<Object>",
        "6 m_FileID int",
        "6 m_PathID SInt64",
    };
    EXPECT_EQ(described, expected);
}

// A reference in a stored layout of an older version.
struct StoredPPtr
{
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FileID, "m_FileID");
        transfer.Transfer(m_PathID, "m_PathID");
    }
};
// Inherits the fields and Transfer and only hides the type string, so the bytes are the same and
// the tree node names another type.
struct StoredGameObjectPPtr : StoredPPtr
{
    static const char* GetTypeString() { return "PPtr<GameObject>"; }
};
struct StoredBinding
{
    StoredPPtr key;
    StoredPPtr value;
    static const char* GetTypeString() { return "DirectorGenericBinding"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(key, "key");
        transfer.Transfer(value, "value");
    }
};
// One asset with a list of game objects. The upgrade binds the asset to the first entry of the
// list only, as the rows of VersionTwoSceneReferencesBecomeBindings show.
struct StoredSceneReferences
{
    StoredPPtr asset;
    dynamic_array<StoredGameObjectPPtr> sceneReferences;
    static const char* GetTypeString() { return "DirectorSceneReferences"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(asset, "asset");
        transfer.Transfer(sceneReferences, "sceneReferences");
    }
};

// Versions 1 and 2: the wrap mode stored as "m_ExtrapolationMode" (version 1), the bindings
// of version 2's scene references; no reference table.
struct LegacyDirectorLayout
{
    // Decides both the version number stored in the tree and the name given to the wrap mode; the
    // set of fields does not depend on it.
    int version = 2;
    uint8_t m_Enabled = 1;
    StoredPPtr m_PlayableAsset;
    int32_t m_InitialState = 1;
    int32_t m_ExtrapolationMode = 1;
    int32_t m_DirectorUpdateMode = 1;
    double m_InitialTime = 0.0;
    dynamic_array<StoredBinding> m_SceneBindings;
    dynamic_array<StoredSceneReferences> m_SceneReferences;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of the calls below is the order of the stored bytes and of the tree's nodes.
        // Up to the bindings it matches the current layout.
        transfer.SetVersion(version);
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(m_PlayableAsset, "m_PlayableAsset");
        transfer.Transfer(m_InitialState, "m_InitialState");
        // The member is the same for every version and only the stored name changes:
        // "m_ExtrapolationMode" up to version 1, "m_WrapMode" from version 2 on.
        transfer.Transfer(m_ExtrapolationMode, version <= 1 ? "m_ExtrapolationMode" : "m_WrapMode");
        transfer.Transfer(m_DirectorUpdateMode, "m_DirectorUpdateMode");
        transfer.Transfer(m_InitialTime, "m_InitialTime");
        transfer.Transfer(m_SceneBindings, "m_SceneBindings");
        transfer.Align();
        transfer.Transfer(m_SceneReferences, "m_SceneReferences");
        transfer.Align();
    }
};

// The instance ID goes into m_FileID with path 0, the same form that Bytes::Reference writes.
StoredPPtr Ref(InstanceID id) { return StoredPPtr{id, 0}; }
StoredGameObjectPPtr GameObjectRef(InstanceID id)
{
    StoredGameObjectPPtr reference;
    reference.m_FileID = id;
    return reference;
}

// Turns the old layout into a tree and matching bytes, then reads them into a fresh director, so
// the upgrade code runs as part of the read. The caller must delete the director it gets back.
PlayableDirector* ReadLegacy(LegacyDirectorLayout& layout)
{
    test::StoredLayoutImage<LegacyDirectorLayout> image(layout, "PlayableDirector");
    PlayableDirector* director = ProduceDirector();
    EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, image.bytes, *director, kTransferOptionNoComponentLinks), image.bytes.size());
    return director;
}

TEST(PlayableDirectorTransfer, VersionOneStoresTheWrapModeAsExtrapolation)
{
    for (int version : {1, 2})
    {
        SCOPED_TRACE(version);
        LegacyDirectorLayout layout;
        layout.version = version;
        // 0 differs from the default wrap mode 2 and from the layout's own 1, so the expected 0
        // can only come from the stored field.
        layout.m_ExtrapolationMode = 0;
        PlayableDirector* director = ReadLegacy(layout);
        // Version 2 stored the same value as "m_WrapMode".
        EXPECT_EQ(director->GetWrapMode(), 0);
        Object::Delete(director);
    }
    // A version-3 tree that happens to hold the old name keeps the wrap mode it read.
    LegacyDirectorLayout layout;
    layout.version = 3;
    PlayableDirector* director = ReadLegacy(layout);
    EXPECT_EQ(director->GetWrapMode(), 1);
    Object::Delete(director);
}

TEST(PlayableDirectorTransfer, VersionTwoSceneReferencesBecomeBindings)
{
    GameObject* asset = ProduceGameObject();
    GameObject* otherAsset = ProduceGameObject();
    GameObject* first = ProduceGameObject();
    GameObject* second = ProduceGameObject();
    GameObject* gone = ProduceGameObject();
    // The ID is taken while the object lives and used after its deletion, which gives a reference
    // that is not null and yet finds nothing.
    const InstanceID goneID = gone->GetInstanceID();
    Object::Delete(gone);
    const InstanceID a = asset->GetInstanceID();
    const InstanceID b = otherAsset->GetInstanceID();

    // One upgrade case: what the old file stores in its two lists, and the complete list of
    // bindings expected after the read.
    struct Row
    {
        const char* name;
        std::vector<std::pair<InstanceID, InstanceID>> storedBindings;
        std::vector<std::pair<InstanceID, std::vector<InstanceID>>> sceneReferences;
        std::vector<std::pair<InstanceID, InstanceID>> expected;
    };
    // In the first row the first element binds a to first; the second element then finds a live
    // binding for a and leaves it alone. In the second row the missing object at the head of the
    // list gives 0, and the upgrade does not move on to the live one after it. In the last row
    // only b has a live asset and a list that is not empty.
    const Row rows[] = {
        {"two elements for one asset: the first game object of the first",
         {},
         {{a, {first->GetInstanceID(), second->GetInstanceID()}}, {a, {second->GetInstanceID()}}},
         {{a, first->GetInstanceID()}}},
        {"a missing first game object still binds, with 0", {}, {{a, {goneID, first->GetInstanceID()}}}, {{a, 0}}},
        {"a live binding stays", {{a, second->GetInstanceID()}}, {{a, {first->GetInstanceID()}}}, {{a, second->GetInstanceID()}}},
        {"a binding to a missing object is replaced", {{a, goneID}}, {{a, {first->GetInstanceID()}}}, {{a, first->GetInstanceID()}}},
        {"empty lists, null and missing assets are skipped",
         {},
         {{a, {}}, {0, {first->GetInstanceID()}}, {goneID, {first->GetInstanceID()}}, {b, {second->GetInstanceID()}}},
         {{b, second->GetInstanceID()}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        LegacyDirectorLayout layout;
        for (const auto& binding : row.storedBindings)
            layout.m_SceneBindings.push_back(StoredBinding{Ref(binding.first), Ref(binding.second)});
        for (const auto& element : row.sceneReferences)
        {
            StoredSceneReferences stored;
            stored.asset = Ref(element.first);
            for (InstanceID id : element.second)
                stored.sceneReferences.push_back(GameObjectRef(id));
            layout.m_SceneReferences.push_back(stored);
        }
        PlayableDirector* director = ReadLegacy(layout);
        std::vector<std::pair<InstanceID, InstanceID>> bindings;
        for (const DirectorGenericBinding& binding : director->GetSceneBindings())
            bindings.emplace_back(binding.key.GetInstanceID(), binding.value.GetInstanceID());
        // Compares the whole list, so an extra binding, such as one made for a null asset, fails
        // as surely as a wrong value.
        EXPECT_EQ(bindings, row.expected);
        Object::Delete(director);
    }
    for (Object* object : std::initializer_list<Object*>{asset, otherAsset, first, second})
        Object::Delete(object);
}

// Adds nothing to the base fixture, whose builder and file helpers the test uses; it gives the
// file tests a suite name of their own.
class PlayableDirectorFileTest : public test::LoadedGameObjectTest
{
};

// Files of the three versions, with and without type trees (the older versions only with
// them), loaded through the object store.
TEST_F(PlayableDirectorFileTest, WrittenDirectorsLoadBack)
{
    struct Case
    {
        const char* name;
        int version;
        bool typeTrees;
    };
    const Case cases[] = {{"v3.assets", 3, true}, {"v3_binary.assets", 3, false}, {"v2.assets", 2, true}, {"v1.assets", 1, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Path 1: the game object a binding names; path 2: the director.
        GameObject* target = m_Builder.MakeGameObject("target");
        AssetFileWriter writer;
        writer.SetHasTypeTrees(c.typeTrees);
        // The paths are handed out in the order of adding, so the target must go in first: the old
        // layouts below refer to it as path 1.
        EXPECT_EQ(writer.AddObject(*target), 1);
        if (c.version == 3)
        {
            PlayableDirector* director = ProduceDirector();
            director->SetWrapMode(DirectorWrapMode::Loop);
            director->SetInitialTime(1.25);
            director->SetGenericBinding(target, target);
            director->SetReferenceValue(7, target);
            director->SetReferenceValue(-3, nullptr);
            EXPECT_EQ(writer.AddObject(*director), 2);
            Object::Delete(director);
        }
        else
        {
            // The layout's wrap mode is already 1, the value that Loop stores, so all the versions
            // can share the expectations after the load.
            LegacyDirectorLayout layout;
            layout.version = c.version;
            layout.m_InitialTime = 1.25;
            // Stored file-local: {0, path 1}.
            StoredPPtr inFile{0, 1};
            StoredGameObjectPPtr gameObject;
            gameObject.m_PathID = 1;
            // Version 1 stores the binding directly. Version 2 stores only a scene reference, so
            // the single binding found after the load must have been made by the upgrade, from a
            // reference already resolved to the loaded game object.
            if (c.version == 1)
                layout.m_SceneBindings.push_back(StoredBinding{inFile, inFile});
            else
            {
                StoredSceneReferences element;
                element.asset = inFile;
                element.sceneReferences.push_back(gameObject);
                layout.m_SceneReferences.push_back(element);
            }
            test::StoredLayoutImage<LegacyDirectorLayout> image(layout, "PlayableDirector");
            AssetFileTypeDesc type;
            // The same class ID that ClassRecordAndDefaults pins.
            type.classID = 320;
            type.tree = &image.tree;
            EXPECT_EQ(writer.AddObjectData(writer.AddType(type), image.bytes.data(), image.bytes.size(), 2), 2);
        }
        const std::string path = WriteFile(writer, c.name);
        // The original game object is gone before the load, so the bindings checked below can only
        // point at objects that came from the file.
        m_Builder.DeleteAll();
        const std::vector<InstanceID> loaded = Load(path, 2, test::LoadKind::kPrefab);
        PlayableDirector* director = Find<PlayableDirector>(loaded[1]);
        // Stops here on null, since every check below goes through the pointer.
        ASSERT_NE(director, nullptr);
        EXPECT_EQ(director->GetWrapMode(), 1);
        EXPECT_EQ(director->GetInitialTime(), 1.25);
        ASSERT_EQ(director->GetSceneBindings().size(), 1u);
        EXPECT_EQ(director->GetSceneBindings()[0].key.GetInstanceID(), loaded[0]);
        EXPECT_EQ(director->GetSceneBindings()[0].value.GetInstanceID(), loaded[0]);
        if (c.version == 3)
        {
            EXPECT_EQ(ReferenceIDs(*director), (std::vector<int32_t>{-3, 7}));
            // Starts as false, so the check below passes only if the lookup itself reports that id
            // 7 is in the table.
            bool found = false;
            EXPECT_EQ(director->GetReferenceValue(7, found), loaded[0]);
            EXPECT_TRUE(found);
        }
    }
}

// Each object reference is handed to the remap and takes what it answers: the asset, every
// binding's key and value, every reference's object; the ids stay.
class ShiftingRemap : public PPtrRemapFunctor
{
public:
    InstanceID Remap(InstanceID instanceID, TransferMetaFlags) override
    {
        // Records each ID before deciding on it, in the order of the calls, so the test can check
        // which references are visited and in what order.
        seen.push_back(instanceID);
        return instanceID == from ? to : instanceID;
    }
    std::vector<InstanceID> seen;
    // With both fields left at 0 every ID comes back unchanged; the test sets them before the
    // transfer.
    InstanceID from = 0;
    InstanceID to = 0;
};

TEST(PlayableDirectorTransfer, RemappingVisitsTheAssetTheBindingsAndTheReferences)
{
    GameObject* before = ProduceGameObject();
    GameObject* after = ProduceGameObject();
    GameObject* other = ProduceGameObject();
    PlayableDirector* director = ProduceDirector();
    director->SetPlayableAsset(before);
    // The two bindings mirror each other, so the object to be replaced appears once as a value and
    // once as a key.
    director->SetGenericBinding(before, other);
    director->SetGenericBinding(other, before);
    director->SetReferenceValue(9, before);
    director->SetReferenceValue(-4, other);
    ShiftingRemap remap;
    remap.from = before->GetInstanceID();
    remap.to = after->GetInstanceID();
    PPtrRemapTransfer transfer(kTransferOptionNoComponentLinks, remap, true);
    director->VirtualTransfer(transfer);
    const InstanceID b = before->GetInstanceID();
    const InstanceID o = other->GetInstanceID();
    // The asset gives b, the first binding b and o, the second o and b. The references follow in
    // table order, id -4 with o and then id 9 with b, although 9 was set first.
    EXPECT_EQ(remap.seen, (std::vector<InstanceID>{b, b, o, o, b, o, b}));
    const InstanceID a = after->GetInstanceID();
    EXPECT_EQ(director->GetPlayableAssetID(), a);
    EXPECT_EQ(director->GetSceneBindings()[0].key.GetInstanceID(), a);
    EXPECT_EQ(director->GetSceneBindings()[1].value.GetInstanceID(), a);
    bool found = false;
    EXPECT_EQ(director->GetReferenceValue(9, found), a);
    // An object that the remap does not replace must come through unchanged.
    EXPECT_EQ(director->GetReferenceValue(-4, found), o);
    // The ids are plain numbers and not object references: neither reaches the remap, and the
    // order of the table stays the same.
    EXPECT_EQ(ReferenceIDs(*director), (std::vector<int32_t>{-4, 9}));
    for (Object* object : std::initializer_list<Object*>{director, before, after, other})
        Object::Delete(object);
}

// An asset that is not a playable asset is cleared; one that cannot be found stays.
TEST(PlayableDirectorTransfer, ConsistencyClearsAnAssetOfTheWrongKind)
{
    GameObject* notAnAsset = ProduceGameObject();
    PlayableDirector* director = ProduceDirector();
    // The setter takes any object and does not look at its kind; only the consistency check does
    // that.
    director->SetPlayableAsset(notAnAsset);
    director->CheckConsistency();
    EXPECT_EQ(director->GetPlayableAssetID(), 0);

    GameObject* gone = ProduceGameObject();
    const InstanceID goneID = gone->GetInstanceID();
    // Set while the object is still alive, because the setter takes a pointer; the deletion that
    // follows leaves the director with an ID that leads nowhere.
    director->SetPlayableAsset(gone);
    Object::Delete(gone);
    director->CheckConsistency();
    // With no object behind the ID there is no type to judge, so the check keeps the reference and
    // does not reset it to 0.
    EXPECT_EQ(director->GetPlayableAssetID(), goneID);
    Object::Delete(director);
    Object::Delete(notAnAsset);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
