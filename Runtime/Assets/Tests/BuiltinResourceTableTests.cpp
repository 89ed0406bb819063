// The built-in resource table over the process's object store: the rows and their order,
// lookups by exact name and class, the ready rule, objects taken from memory or read from a
// built-in resource file written by the asset-file writer, the failure message, unloading,
// and a table filled without a store. Classes named as the engine's (Texture, Texture2D,
// Font, Material) stand in for the real ones; Shader, Mesh, Sprite and the script classes
// stay unregistered, so their rows have no type.
#include "Runtime/Assets/BuiltinResourceTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Logging/LogTypes.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreationServices.h"
#include "Runtime/Assets/AssetsModule.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/TransferredTestClass.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The tests compare the table's answers with the instance IDs that the store itself gives for the
// same file and local identifier. Each probe object carries one integer, which shows what a read
// brought back and, recorded by the destructor, what an unload deleted. The fixture creates the
// store before the test body, because rows take their IDs from it when they are added. Failed
// requests are recognised in the captured log by this fixed message ending. The tests at the end
// do without the fixture, and those on the process's table leave a new, unfilled one behind.
constexpr const char* kLoadFailureSuffix = " could not be loaded from the resource file!";

// The stored values of destroyed probes.
std::vector<int32_t>& DestroyedProbes()
{
    // Built on the first call, so recording does not depend on the order in which the program's
    // static objects are initialised.
    static std::vector<int32_t> destroyed;
    return destroyed;
}

// One stored field to tell objects apart after a read; destructions are recorded.
class BuiltinProbe : public Object
{
public:
    explicit BuiltinProbe(MemoryLabel label) : Object(label) {}
    // Runs for the temporary probes of WriteBuiltinFile too, so the list has to be cleared before
    // a test can rely on it.
    ~BuiltinProbe() override { DestroyedProbes().push_back(m_Value); }

    int32_t m_Value = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // One template serves both writing and reading, so the value stored under this name is the
        // one that a read brings back.
        transfer.Transfer(m_Value, "m_Value");
    }
};

// The base class for Texture2DProbe. It is registered without a producer function, so the tests
// make no object of exactly this class; they use its record to ask for a base class, which must
// find no row.
class TextureProbe : public BuiltinProbe
{
public:
    explicit TextureProbe(MemoryLabel label) : BuiltinProbe(label) {}
    static inline TypeRecord s_TypeRecord;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};

// Derives from TextureProbe in C++ and in the registry, which lets the tests tell an exact class
// comparison from one that accepts derived classes.
class Texture2DProbe : public test::TransferredTestClass<Texture2DProbe, TextureProbe>
{
public:
    explicit Texture2DProbe(MemoryLabel label) : TransferredTestClass(label) {}
};

// Unrelated to the texture classes in the registry, yet it shares their m_Value through
// BuiltinProbe, so one cast to BuiltinProbe can set the value of either.
class FontProbe : public test::TransferredTestClass<FontProbe, BuiltinProbe>
{
public:
    explicit FontProbe(MemoryLabel label) : TransferredTestClass(label) {}
};

class MaterialProbe : public test::TransferredTestClass<MaterialProbe, BuiltinProbe>
{
public:
    explicit MaterialProbe(MemoryLabel label) : TransferredTestClass(label) {}
};

// Class IDs in the order Material < Texture < Texture2D < Font, which is not the order of the
// "Arial.ttf" rows.
void RegisterBuiltinProbeClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    registry.RegisterType(
        test::MakeClassDesc(&TextureProbe::s_TypeRecord, &Object::s_TypeRecord, "Texture", 918027, nullptr, sizeof(TextureProbe), true));
    registry.RegisterType(test::MakeClassDesc(&Texture2DProbe::s_TypeRecord, &TextureProbe::s_TypeRecord, "Texture2D", 918028,
                                              &ProduceObjectOfClass<Texture2DProbe>, sizeof(Texture2DProbe), false));
    // Object is named as the base although the C++ class derives from BuiltinProbe, because
    // BuiltinProbe declares no type record of its own.
    registry.RegisterType(test::MakeClassDesc(&FontProbe::s_TypeRecord, &Object::s_TypeRecord, "Font", 918128,
                                              &ProduceObjectOfClass<FontProbe>, sizeof(FontProbe), false));
    registry.RegisterType(test::MakeClassDesc(&MaterialProbe::s_TypeRecord, &Object::s_TypeRecord, "Material", 918021,
                                              &ProduceObjectOfClass<MaterialProbe>, sizeof(MaterialProbe), false));
}
test::TestClassRegistration s_BuiltinProbeClasses(&RegisterBuiltinProbeClasses);

const TypeRecord* const kTexture = &TextureProbe::s_TypeRecord;
const TypeRecord* const kTexture2D = &Texture2DProbe::s_TypeRecord;
const TypeRecord* const kFont = &FontProbe::s_TypeRecord;
const TypeRecord* const kMaterial = &MaterialProbe::s_TypeRecord;

std::string LoadFailure(const std::string& name) { return "The resource " + name + kLoadFailureSuffix; }

// The records of the table's failure message, in order.
std::vector<test::CapturedRecord> LoadFailures(const test::LogCapture& log)
{
    // Records without the suffix are passed over, so a test can demand exactly one failure message
    // whatever else a failed read may log.
    std::vector<test::CapturedRecord> failures;
    for (const test::CapturedRecord& record : log.Records())
        if (record.message.find(kLoadFailureSuffix) != std::string::npos)
            failures.push_back(record);
    return failures;
}

template<class T>
T* MakeProbe(InstanceID instanceID, int32_t value)
{
    // An ID from BuiltinID puts the probe in memory where a row expects its object; the unload
    // test passes 0 for a probe that belongs to no row. A null result is handed on for the caller
    // to assert.
    T* probe = static_cast<T*>(ProduceObject(nullptr, &T::s_TypeRecord, instanceID, kMemBaseObject, CreationMode::kRegister));
    if (probe != nullptr)
        probe->m_Value = value;
    return probe;
}

class BuiltinResourceTableTest : public test::TempFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        // Has to come before the test body: a row added while there is no store keeps the ID 0.
        CreateObjectStore();
        DestroyedProbes().clear();
    }
    void TearDown() override
    {
        // The table is unloaded while the store still exists. What remains after that is deleted
        // without the store.
        m_Table.UnloadAll();
        DestroyObjectStore();
        // Probes registered in memory by the tests, and any the table did not own.
        dynamic_array<Object*> left(kMemTempAlloc);
        for (const TypeRecord* type : {kTexture, kFont, kMaterial})
            Object::FindAllOfType(type, left, false);
        // Deletion waits for a loop of its own, so the instance ID map does not change while it is
        // being searched.
        for (Object* object : left)
            Object::DeleteWithoutStore(object);
    }

    // The ID the store gives the built-in file's object, through the store's own name of
    // that file.
    static InstanceID BuiltinID(int64_t localIdentifier)
    {
        // Uses the same path constant that WriteBuiltinFile remaps, so expected IDs and stored
        // objects belong to one file. Asking for an ID loads nothing: tests pass the result
        // straight to FindInInstanceIDMap and expect null.
        return GetObjectStore().InstanceIDForFileObject(String(kDefaultResourcesPath), localIdentifier);
    }

    // Writes {local identifier, class, value} objects to a file and makes the store open it
    // as the built-in resource file.
    struct StoredObject
    {
        // Becomes the object's path ID in the file, and is thus the number that a table row must
        // carry to reach the object.
        int64_t localIdentifier;
        // May differ from the class of the row with the same identifier; the failure test uses
        // this to put a font behind a material row.
        const TypeRecord* type;
        int32_t value;
    };
    void WriteBuiltinFile(const std::vector<StoredObject>& objects)
    {
        AssetFileWriter writer;
        for (const StoredObject& stored : objects)
        {
            // The cast is unchecked, so a listed type must belong to a class derived from
            // BuiltinProbe that has a producer function.
            BuiltinProbe* probe =
                static_cast<BuiltinProbe*>(ProduceObject(nullptr, stored.type, 0, kMemBaseObject, CreationMode::kRegister));
            ASSERT_NE(probe, nullptr);
            probe->m_Value = stored.value;
            AssetFileObjectOptions options;
            options.pathID = stored.localIdentifier;
            // The writer must keep the requested path ID. With another one, the table's row would
            // not lead to this object.
            EXPECT_EQ(writer.AddObject(*probe, options), stored.localIdentifier);
            // The probe goes before the file is written, so AddObject must already have taken its
            // data. With it gone, a later request has to read the file.
            Object::DeleteWithoutStore(probe);
        }
        const std::string path = m_Folder.Join("morix default resources");
        ASSERT_TRUE(writer.WriteFile(path.c_str()));
        // The table knows the file only by its fixed name; the remap leads that name to the copy
        // in the temporary folder. This must happen before the first request that reads from the
        // file.
        GetObjectStore().SetPathRemap(String(kDefaultResourcesPath), String(path.c_str()));
        // Forgets the temporary probes deleted above, so that the list shows only what is
        // destroyed from here on.
        DestroyedProbes().clear();
    }

    // The test's own table, separate from the process's one. It starts empty and not ready.
    BuiltinResourceTable m_Table;
};

// A strict order: of two equal rows neither comes before the other. Tests can therefore ask for a
// real step up between neighbours or, with the arguments swapped, just for no step down.
bool OrderedBefore(const BuiltinResourceEntry& first, const BuiltinResourceEntry& second)
{
    const int byName = std::strcmp(first.name, second.name);
    if (byName != 0)
        return byName < 0;
    // Settles a missing class before classID is read through the pointer. Null against kFont is
    // true, kFont against null is false, and so is null against null.
    if (first.type == nullptr || second.type == nullptr)
        return first.type == nullptr && second.type != nullptr;
    return first.type->classID < second.type->classID;
}

TEST_F(BuiltinResourceTableTest, InitializeListsEveryRowOnceSortedByNameThenClassWithStoreIDs)
{
    EXPECT_FALSE(m_Table.IsReady());
    EXPECT_TRUE(m_Table.GetEntries().empty());

    // A second fill starts over instead of listing the rows twice.
    m_Table.Initialize();
    m_Table.Initialize();
    EXPECT_TRUE(m_Table.IsReady());
    EXPECT_STREQ(m_Table.GetFileName().c_str(), "Library/morix default resources");

    const dynamic_array<BuiltinResourceEntry>& entries = m_Table.GetEntries();
    ASSERT_EQ(entries.size(), 77u);
    std::vector<InstanceID> ids;
    std::vector<int64_t> identifiers;
    for (size_t index = 0; index < entries.size(); ++index)
    {
        const BuiltinResourceEntry& entry = entries[index];
        if (index > 0)
        {
            // A strict step between all neighbours proves the order and also that no pair of name
            // and class is listed twice.
            EXPECT_TRUE(OrderedBefore(entries[index - 1], entry)) << entries[index - 1].name << " / " << entry.name;
        }
        EXPECT_NE(entry.instanceID, 0) << entry.name;
        EXPECT_EQ(entry.instanceID, BuiltinID(entry.localIdentifier)) << entry.name;
        ids.push_back(entry.instanceID);
        identifiers.push_back(entry.localIdentifier);
    }
    // Sorts a copy, so the table's own order is untouched. Equal values become neighbours, which
    // is where adjacent_find looks for them.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "every object has its own ID";
    std::sort(identifiers.begin(), identifiers.end());
    // Once sorted, the two ends are the smallest and largest identifiers, those of
    // Internal-ErrorShader.shader and internalskinning.compute.
    EXPECT_EQ(identifiers.front(), 17);
    EXPECT_EQ(identifiers.back(), 17000);
    EXPECT_EQ(std::adjacent_find(identifiers.begin(), identifiers.end()), identifiers.end());

    // The rows sharing a name, in table order: class ID decides, an absent class goes first.
    struct Expected
    {
        int64_t localIdentifier;
        const char* name;
        const TypeRecord* type;
    };
    // The class IDs are 918021 for Material, 918028 for Texture2D and 918128 for Font, so the
    // Arial.ttf rows run 10100, 10103, 10102, which is neither identifier order nor registration
    // order. The splash image has two rows; the null name fills up its third place and ends the
    // run.
    const Expected runs[][3] = {
        {{10100, "Arial.ttf", kMaterial}, {10103, "Arial.ttf", kTexture2D}, {10102, "Arial.ttf", kFont}},
        {{10404, "MorixSplash-cube.png", nullptr}, {10403, "MorixSplash-cube.png", kTexture2D}, {0, nullptr, nullptr}},
    };
    for (const auto& run : runs)
    {
        // An index past the last row means that no earlier row of this run has been seen, so the
        // first one is not compared with anything.
        size_t previous = entries.size();
        for (const Expected& expected : run)
        {
            if (expected.name == nullptr)
                break;
            // Searches by local identifier, since the name is shared and the identifiers have just
            // been shown to be unique.
            const auto found = std::find_if(entries.begin(), entries.end(), [&](const BuiltinResourceEntry& entry) {
                return entry.localIdentifier == expected.localIdentifier;
            });
            ASSERT_NE(found, entries.end()) << expected.localIdentifier;
            const size_t index = static_cast<size_t>(found - entries.begin());
            EXPECT_STREQ(found->name, expected.name);
            EXPECT_EQ(found->type, expected.type) << expected.localIdentifier;
            if (previous != entries.size())
            {
                // Exactly one place further on: no other row may stand between those that share a
                // name and are listed here.
                EXPECT_EQ(index, previous + 1) << expected.localIdentifier;
            }
            previous = index;
        }
    }
}

TEST_F(BuiltinResourceTableTest, FindInstanceIDNeedsTheExactNameAndClass)
{
    m_Table.Initialize();
    struct Case
    {
        const TypeRecord* type;
        const char* name;
        int64_t localIdentifier; // 0: no entry
    };
    // Arial.ttf has a row for each of three classes and so gives three different IDs. Texture
    // finds nothing for Soft.psd, although the class of that row derives from it.
    const Case cases[] = {
        {kFont, "Arial.ttf", 10102},
        {kTexture2D, "Arial.ttf", 10103},
        {kMaterial, "Arial.ttf", 10100},
        {kTexture2D, "Soft.psd", 10001},
        {kTexture2D, "MorixSplash-cube.png", 10403},
        // The Sprite class is not registered here: its row is found only without a class.
        {nullptr, "MorixSplash-cube.png", 10404},
        {nullptr, "Internal-ErrorShader.shader", 17},
        {nullptr, "internalskinning.compute", 17000},
        {kTexture2D, "GameSkin/slidert humb hover.png", 11012},
        // A base class, another class, no class where every row has one.
        {kTexture, "Soft.psd", 0},
        {kFont, "Soft.psd", 0},
        {nullptr, "Arial.ttf", 0},
        {kTexture2D, "Internal-ErrorShader.shader", 0},
        // Names compare byte by byte, whole.
        {kTexture2D, "soft.psd", 0},
        {kTexture2D, "Soft", 0},
        {kTexture2D, "Soft.psd ", 0},
        {kTexture2D, "", 0},
        {kTexture2D, "~after every name", 0},
    };
    for (const Case& test : cases)
    {
        // Zero stands for "no row" and becomes ID 0 directly, without asking the store for the ID
        // of an identifier 0.
        const InstanceID expected = test.localIdentifier != 0 ? BuiltinID(test.localIdentifier) : 0;
        EXPECT_EQ(m_Table.FindInstanceID(test.type, String(test.name)), expected)
            << test.name << " as " << (test.type != nullptr ? test.type->className : "no class");
    }
    EXPECT_NE(m_Table.FindInstanceID(kFont, String("Arial.ttf")), m_Table.FindInstanceID(kTexture2D, String("Arial.ttf")));
    EXPECT_EQ(FindInInstanceIDMap(BuiltinID(10102), false), nullptr) << "a lookup loads nothing";
}

TEST_F(BuiltinResourceTableTest, BeforeTheTableIsReadyOnlySoftPsdIsLookedUp)
{
    test::ExpectedLogRecords expected({"The resource Soft.psd could not be loaded from the resource file!"});
    {
        test::LogCapture log;
        // The refusal by a table that is not ready is silent. Soft.psd gets past that rule, finds
        // no row in the empty table and so logs the failure, which makes the one record expected
        // below.
        EXPECT_EQ(m_Table.GetResource(kFont, String("Arial.ttf")), nullptr);
        EXPECT_TRUE(log.Records().empty());
        EXPECT_EQ(m_Table.GetResource(kTexture2D, String("Soft.psd")), nullptr);
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, LoadFailure("Soft.psd"));
        EXPECT_EQ(records[0].type, kLogTypeError);
        EXPECT_EQ(records[0].instanceID, 0) << "no object context";
    }

    // With rows added but the table still not ready, Arial stays unanswered while Soft.psd is
    // handed out.
    m_Table.AddResource(10102, "Arial.ttf", kFont);
    m_Table.AddResource(10001, "Soft.psd", kTexture2D);
    // Adding rows does not make a table ready, so the ready rule can be checked here with rows
    // present.
    ASSERT_FALSE(m_Table.IsReady());
    EXPECT_EQ(m_Table.FindInstanceID(kFont, String("Arial.ttf")), BuiltinID(10102)) << "rows added early live in the built-in file too";
    // Both rows have their object in memory, so the null answer for Arial.ttf below can only come
    // from the ready rule, not from a missing object.
    FontProbe* arial = MakeProbe<FontProbe>(BuiltinID(10102), 1);
    Texture2DProbe* soft = MakeProbe<Texture2DProbe>(BuiltinID(10001), 2);
    ASSERT_NE(arial, nullptr);
    ASSERT_NE(soft, nullptr);
    test::LogCapture log;
    EXPECT_EQ(m_Table.GetResource(kFont, String("Arial.ttf")), nullptr);
    EXPECT_EQ(m_Table.GetResource(kTexture2D, String("Soft.psd")), soft);
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(BuiltinResourceTableTest, GetResourceReadsFromTheBuiltinFileOnFirstUseAndThenTakesTheObjectInMemory)
{
    // The values echo the identifiers, 102 for 10102 and 103 for 10103, so a mix-up between the
    // two Arial.ttf rows would show.
    WriteBuiltinFile({{10102, kFont, 102}, {10103, kTexture2D, 103}, {10001, kTexture2D, 1}});
    m_Table.Initialize();
    EXPECT_EQ(FindInInstanceIDMap(BuiltinID(10102), false), nullptr) << "filling the table reads nothing";

    test::LogCapture log;
    Object* font = m_Table.GetResource(kFont, String("Arial.ttf"));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetTypeRecord(), kFont);
    EXPECT_EQ(static_cast<FontProbe*>(font)->m_Value, 102);
    EXPECT_EQ(font->GetInstanceID(), BuiltinID(10102));
    EXPECT_EQ(FindInInstanceIDMap(font->GetInstanceID(), false), font);
    // WriteBuiltinFile sets no hide flags on its probes, so this value comes from the way the file
    // is read.
    EXPECT_EQ(font->GetHideFlags(), 63u) << "read as the built-in file";
    EXPECT_EQ(m_Table.GetResource(kFont, String("Arial.ttf")), font) << "the second request takes the object in memory";

    Object* atlas = m_Table.GetResource(kTexture2D, String("Arial.ttf"));
    ASSERT_NE(atlas, nullptr);
    EXPECT_NE(atlas, font);
    EXPECT_EQ(static_cast<Texture2DProbe*>(atlas)->m_Value, 103);
    // Soft.psd is stored in the same file but has not been requested, so its ID must still lead to
    // no object.
    EXPECT_EQ(FindInInstanceIDMap(BuiltinID(10001), false), nullptr) << "only what was asked for is read";
    EXPECT_TRUE(LoadFailures(log).empty());

    // An object already in memory under the assigned ID is taken as it is, with no file
    // object behind it.
    MaterialProbe* material = MakeProbe<MaterialProbe>(BuiltinID(10100), 100);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(m_Table.GetResource(kMaterial, String("Arial.ttf")), material);
    EXPECT_TRUE(LoadFailures(log).empty());
}

TEST_F(BuiltinResourceTableTest, GetResourceGivesNullWithTheMessageForMissingRowsObjectsAndClasses)
{
    test::ExpectedLogRecords expected({"The resource Soft.psd could not be loaded", "The resource Missing.png could not be loaded",
                                       "The resource Arial.ttf could not be loaded", "The resource WarningSign.psd could not be loaded",
                                       "The resource Sphere.fbx could not be loaded",
                                       "The resource MorixSplash-cube.png could not be loaded"});
    // Arial's material row holds a font, the splash sprite row a texture; WarningSign.psd and
    // Sphere.fbx have rows but no objects.
    WriteBuiltinFile({{10100, kFont, 100}, {10404, kTexture2D, 404}, {10001, kTexture2D, 1}});
    m_Table.Initialize();
    struct Case
    {
        const TypeRecord* type;
        const char* name;
    };
    // All of these end in the same message. Material with Arial.ttf does find its row, 10100, but
    // the file holds a font there and the object is refused. A row without a class is refused even
    // when, as for 10404, the file has an object for it.
    const Case cases[] = {
        {kTexture, "Soft.psd"},            // a base class finds no row
        {kFont, "Soft.psd"},               // no row of that class
        {kTexture2D, "Missing.png"},       // no row of that name
        {kMaterial, "Arial.ttf"},          // the object is of another class
        {kTexture2D, "WarningSign.psd"},   // no object in the file
        {nullptr, "Sphere.fbx"},           // a row without a class and no object
        {nullptr, "MorixSplash-cube.png"}, // no class to check the object against
    };
    for (const Case& test : cases)
    {
        // A capture for each case, so that every request must log its own failure exactly once.
        test::LogCapture log;
        EXPECT_EQ(m_Table.GetResource(test.type, String(test.name)), nullptr) << test.name;
        const std::vector<test::CapturedRecord> failures = LoadFailures(log);
        ASSERT_EQ(failures.size(), 1u) << test.name;
        EXPECT_EQ(failures[0].message, LoadFailure(test.name));
        EXPECT_EQ(failures[0].type, kLogTypeError);
        EXPECT_EQ(failures[0].instanceID, 0);
    }
    // The same file still answers the rows that fit.
    Object* soft = m_Table.GetResource(kTexture2D, String("Soft.psd"));
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(static_cast<Texture2DProbe*>(soft)->m_Value, 1);
    EXPECT_EQ(m_Table.GetResource(kTexture, String("Soft.psd")), nullptr) << "even once its object is in memory";
}

TEST_F(BuiltinResourceTableTest, UnloadAllDeletesTheLoadedObjectsEmptiesTheTableAndLaterRequestsReport)
{
    test::ExpectedLogRecords expected({"The resource Arial.ttf could not be loaded", "The resource Soft.psd could not be loaded"});
    // Three objects are stored but only the first two are requested. The value 1 must therefore be
    // missing from the destroyed list later.
    WriteBuiltinFile({{10102, kFont, 102}, {10103, kTexture2D, 103}, {10001, kTexture2D, 1}});
    m_Table.Initialize();
    Object* font = m_Table.GetResource(kFont, String("Arial.ttf"));
    Object* atlas = m_Table.GetResource(kTexture2D, String("Arial.ttf"));
    ASSERT_NE(font, nullptr);
    ASSERT_NE(atlas, nullptr);
    // The IDs are taken now because both pointers refer to deleted objects after the unload.
    const InstanceID fontID = font->GetInstanceID();
    const InstanceID atlasID = atlas->GetInstanceID();
    // Objects that are no rows' stay.
    FontProbe* other = MakeProbe<FontProbe>(0, 7);
    ASSERT_NE(other, nullptr);

    m_Table.UnloadAll();
    // A sorted copy, because the test does not fix the order in which the objects are deleted.
    std::vector<int32_t> destroyed = DestroyedProbes();
    std::sort(destroyed.begin(), destroyed.end());
    EXPECT_EQ(destroyed, (std::vector<int32_t>{102, 103})) << "exactly the loaded rows' objects are deleted";
    EXPECT_EQ(FindInInstanceIDMap(fontID, false), nullptr);
    EXPECT_EQ(FindInInstanceIDMap(atlasID, false), nullptr);
    EXPECT_EQ(FindInInstanceIDMap(other->GetInstanceID(), false), other);
    EXPECT_TRUE(m_Table.GetEntries().empty());
    // Unloading leaves the table ready. That is why the requests below report a failure: a table
    // that is not ready would answer Arial.ttf with null and no message.
    EXPECT_TRUE(m_Table.IsReady());

    struct Request
    {
        const TypeRecord* type;
        const char* name;
    };
    const Request requests[] = {{kFont, "Arial.ttf"}, {kTexture2D, "Arial.ttf"}, {kTexture2D, "Soft.psd"}};
    for (const Request& request : requests)
    {
        test::LogCapture log;
        EXPECT_EQ(m_Table.GetResource(request.type, String(request.name)), nullptr) << request.name;
        const std::vector<test::CapturedRecord> failures = LoadFailures(log);
        ASSERT_EQ(failures.size(), 1u) << request.name;
        EXPECT_EQ(failures[0].message, LoadFailure(request.name));
    }
    // The store and the file are still there and the ID is still known, but without a row no
    // request leads to the object.
    EXPECT_EQ(FindInInstanceIDMap(fontID, false), nullptr) << "nothing is read again";
}

TEST_F(BuiltinResourceTableTest, RowsAddedAfterFillingAreFoundAndEqualRowsKeepTheirOrder)
{
    m_Table.Initialize();
    // Rows may arrive in any order after the fill, and lookups must still find them. Byte by byte,
    // "AAA first.png" sorts before "Arial.ttf" and "zzz last.png" after it.
    m_Table.AddResource(5, "AAA first.png", kTexture2D);
    // Has the name and class of the existing row 10102 and differs only in its identifier, so the
    // two compare as equal.
    m_Table.AddResource(6, "Arial.ttf", kFont);
    m_Table.AddResource(7, "zzz last.png", nullptr);
    EXPECT_EQ(m_Table.FindInstanceID(kTexture2D, String("AAA first.png")), BuiltinID(5));
    EXPECT_EQ(m_Table.FindInstanceID(nullptr, String("zzz last.png")), BuiltinID(7));
    EXPECT_EQ(m_Table.FindInstanceID(kFont, String("Arial.ttf")), BuiltinID(10102)) << "the earlier of two equal rows answers";
    const dynamic_array<BuiltinResourceEntry>& entries = m_Table.GetEntries();
    // Neighbours may be equal now, so the arguments are swapped and only a step down is an error.
    // The strict check of the first test would fail on the doubled Arial.ttf font row.
    for (size_t index = 1; index < entries.size(); ++index)
        EXPECT_FALSE(OrderedBefore(entries[index], entries[index - 1])) << entries[index].name;
}

// No fixture: the test program runs without an object store outside the fixtures that make one.
TEST(BuiltinResourceTableWithoutStore, AddResourceLogsAndKeepsTheRowWithoutAnID)
{
    test::ExpectedLogRecords expected(
        {"The built-in resource Soft.psd gets no instance ID: there is no object store", "The resource Soft.psd could not be loaded"});
    // The test depends on this: with a store left over from elsewhere, the row would get an ID and
    // nothing would be logged.
    ASSERT_EQ(GetObjectStorePtr(), nullptr);
    // Soft.psd is looked up even in a table that is not ready.
    BuiltinResourceTable table;
    test::LogCapture log;
    table.AddResource(10001, "Soft.psd", kTexture2D);
    const std::vector<test::CapturedRecord> records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].message.find("Soft.psd"), std::string::npos) << records[0].message;
    EXPECT_EQ(records[0].type, kLogTypeError);
    // The row is kept even though it could not get an ID.
    ASSERT_EQ(table.GetEntries().size(), 1u);
    EXPECT_EQ(table.GetEntries()[0].instanceID, 0);
    EXPECT_EQ(table.GetEntries()[0].localIdentifier, 10001);
    // The row exists, yet the answer is the same 0 that a missing row gives, so a caller cannot
    // tell the two cases apart.
    EXPECT_EQ(table.FindInstanceID(kTexture2D, String("Soft.psd")), 0);

    // Drops the message from AddResource, so the comparison below covers only what the request
    // itself logs.
    log.Clear();
    EXPECT_EQ(table.GetResource(kTexture2D, String("Soft.psd")), nullptr);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{LoadFailure("Soft.psd")});
}

TEST(BuiltinResourceTableLifetime, TheStartUpEntryMakesTheProcessTableAndInitializeBuiltinResourcesFillsIt)
{
    test::ExpectedLogRecords expected({"The built-in resources cannot be filled in: the built-in resource table does not exist"});
    ASSERT_NE(GetBuiltinResourceTable(), nullptr) << "made by the start-up entries";

    DestroyBuiltinResourceTable();
    EXPECT_EQ(GetBuiltinResourceTable(), nullptr);
    {
        test::LogCapture log;
        InitializeBuiltinResources();
        EXPECT_EQ(log.Records().size(), 1u) << "filling a table that does not exist is an error, not a crash";
    }

    CreateBuiltinResourceTable();
    BuiltinResourceTable* table = GetBuiltinResourceTable();
    ASSERT_NE(table, nullptr);
    // Creating the table does not fill it; that is left to InitializeBuiltinResources.
    EXPECT_FALSE(table->IsReady());
    EXPECT_TRUE(table->GetEntries().empty());
    // A second creation must keep the existing table, as the pointer taken above would otherwise
    // be stale.
    CreateBuiltinResourceTable();
    EXPECT_EQ(GetBuiltinResourceTable(), table) << "one table per process";

    // The store has to exist before the fill, or the rows would be listed without IDs.
    CreateObjectStore();
    InitializeBuiltinResources();
    EXPECT_TRUE(table->IsReady());
    EXPECT_EQ(table->GetEntries().size(), 77u);
    EXPECT_NE(table->FindInstanceID(kTexture2D, String("Soft.psd")), 0);
    // Emptied while the store still exists. The table stays marked as ready, so it takes a new one
    // to get back to the state at start-up.
    table->UnloadAll();
    DestroyObjectStore();

    // Leave the process a fresh, unfilled table, as at start-up.
    DestroyBuiltinResourceTable();
    CreateBuiltinResourceTable();
    EXPECT_NE(GetBuiltinResourceTable(), nullptr);
}
TEST(BuiltinResourceTableLifetime, TheAssetsModuleLetsGameObjectCreationAskTheProcessTable)
{
    BuiltinResourceTable* table = GetBuiltinResourceTable();
    ASSERT_NE(table, nullptr);
    CreateObjectStore();
    table->Initialize();
    // Puts a font in memory under the row's own ID, so the request can be answered without a
    // resource file.
    FontProbe* font = MakeProbe<FontProbe>(table->FindInstanceID(kFont, String("Arial.ttf")), 5);
    ASSERT_NE(font, nullptr);
    // The table is filled and the font is in memory, so null here means only that the creation
    // services are not connected to the table yet.
    EXPECT_EQ(GetBuiltinResource(kFont, "Arial.ttf"), nullptr) << "nothing answers before the module starts";
    InitializeAssetsModule();
    EXPECT_EQ(GetBuiltinResource(kFont, "Arial.ttf"), font);
    // Takes the connection away again while the table and the font are still there, so the null
    // that follows is due to the clean-up alone.
    CleanupAssetsModule();
    EXPECT_EQ(GetBuiltinResource(kFont, "Arial.ttf"), nullptr);
    table->UnloadAll();
    DestroyObjectStore();

    // Replaces the filled table with a new one, so that tests running later in this process meet
    // one that is not ready.
    DestroyBuiltinResourceTable();
    CreateBuiltinResourceTable();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
