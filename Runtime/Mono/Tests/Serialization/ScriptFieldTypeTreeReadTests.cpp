// The tolerant read of script fields: data stored by one script class (or by hand through a
// small native stand-in of a stored layout) read into another along the stored type tree.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Gradient.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptFieldTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ScriptInstance;

// A stored object: its type tree (a root "Base" holding the fields) and its bytes.
struct Stored
{
    TypeTree tree;
    dynamic_array<uint8_t> bytes;
};

// What an instance of the script class stores.
void StoreScript(const ScriptInstance& script, Stored& stored)
{
    test::BuildScriptTree(stored.tree, script.Get(), script.Class());
    stored.bytes = test::WriteScript(script.Get(), script.Class());
}

// What a native stand-in with a Transfer routine stores: layouts no script class makes.
template<class T>
void StoreNative(T& value, Stored& stored)
{
    {
        TypeTreeBuildTransfer build(stored.tree);
        build.BeginTransfer("Base", "MonoBehaviour", nullptr, kMetaFlagNone);
        value.Transfer(build);
        build.EndTransfer();
    }
    MemoryStreamCacheWriter cache(stored.bytes);
    BinaryWriteTransfer write;
    write.GetCacheWriter().InitWrite(cache);
    value.Transfer(write);
    write.GetCacheWriter().CompleteWriting();
}

test::ScriptReadResult ReadInto(const Stored& stored, const ScriptInstance& script, TransferOptionFlags flags = kTransferOptionNone)
{
    return test::ReadScriptTolerant(stored.bytes, stored.tree, script.Get(), script.Class(), nullptr, flags);
}

std::vector<int32_t> Ints(MonoObject* array)
{
    std::vector<int32_t> values;
    MonoArray* managed = static_cast<MonoArray*>(array);
    for (int32_t i = 0; managed != nullptr && i < ManagedArrayLength(managed); ++i)
        values.push_back(*static_cast<const int32_t*>(ManagedArrayElementAddress(managed, i, 4)));
    return values;
}

// Native stand-ins of stored layouts.
struct Floats
{
    dynamic_array<float> numbers{kMemTempAlloc};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(numbers, "numbers");
    }
};

struct NoElements
{
    int32_t count = 2;
    int32_t after = 21;
    void Transfer(TypeTreeBuildTransfer& transfer)
    {
        transfer.BeginTransfer("numbers", "vector", nullptr, kMetaFlagNone);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, kMetaFlagNone);
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
        transfer.Transfer(after, "after");
    }
    void Transfer(BinaryWriteTransfer& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.Transfer(after, "after");
    }
};

struct PartialInner
{
    struct Inner
    {
        static constexpr const char* kTypeName = "Inner";
        int32_t a = 41;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(a, "a");
        }
    } inner;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(inner, "inner");
    }
};

struct StoredTarget
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    int32_t after = 3;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Part part{fileID, pathID};
        transfer.Transfer(part, "target");
        transfer.Transfer(after, "after");
    }
    struct Part
    {
        static constexpr const char* kTypeName = "PPtr<$GameObject>";
        int32_t fileID;
        int64_t pathID;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(fileID, "m_FileID");
            transfer.Transfer(pathID, "m_PathID");
        }
    };
};

class ScriptFieldTypeTreeRead : public testing::Test
{
protected:
    // The object store registers the conversions in the player.
    void SetUp() override { RegisterTypeConversions(); }

    test::ScopedScriptingManager m_Manager;
};

// V1's data read into V2: fields found by name whatever their order, a renamed one under its
// old name, numbers widened and narrowed through the registered conversions; a float into an
// integer, a float colour into a packed one and back, and a single value stored where an
// array is expected change nothing or give an empty array; fields not stored keep their
// values, and nothing is logged.
TEST_F(ScriptFieldTypeTreeRead, AnOlderLayoutReadsByName)
{
    test::TestObjects objects;
    MonoObject* target = GetOrCreateManagedObject(objects.MakeGameObject(true));
    ScriptInstance older("ToleranceV1");
    older.SetObject("target", target);
    const uint8_t packed[4] = {1, 2, 3, 4};
    std::memcpy(older.FieldAddress("packed"), packed, 4);
    Stored stored;
    StoreScript(older, stored);

    RegisterFieldRename("ToleranceV2", "oldName", "title");
    ScriptInstance newer("ToleranceV2");
    const uint8_t tint[4] = {5, 6, 7, 8};
    std::memcpy(newer.FieldAddress("tint"), tint, 4);
    MonoObject* single = newer.Object("single");
    test::LogCapture log;
    EXPECT_FALSE(ReadInto(stored, newer).outOfBounds);
    EXPECT_EQ(log.Records().size(), 0u);

    float position[3];
    std::memcpy(position, newer.FieldAddress("position"), sizeof(position));
    EXPECT_EQ(position[2], 3.0f);
    EXPECT_EQ(newer.Object("target"), target);
    EXPECT_EQ(newer.Value<int64_t>("count"), 123456);
    EXPECT_EQ(newer.Value<int32_t>("small"), -2);
    EXPECT_EQ(newer.Value<int32_t>("ratio"), 77) << "no float converts to an integer";
    EXPECT_EQ(newer.Text("title"), "renamed");
    EXPECT_NE(newer.Object("single"), single);
    EXPECT_EQ(Ints(newer.Object("single")), std::vector<int32_t>{}) << "a single value stored under the array's name";
    MonoArray* numbers = static_cast<MonoArray*>(newer.Object("numbers"));
    ASSERT_EQ(ManagedArrayLength(numbers), 3);
    EXPECT_EQ(*static_cast<const int16_t*>(ManagedArrayElementAddress(numbers, 0, 2)), static_cast<int16_t>(70000 & 0xffff));
    EXPECT_EQ(*static_cast<const int16_t*>(ManagedArrayElementAddress(numbers, 1, 2)), -1);
    EXPECT_EQ(std::memcmp(newer.FieldAddress("tint"), tint, 4), 0) << "a float colour is no packed one";
    EXPECT_EQ(newer.Value<float>("packed"), 9.0f) << "a packed colour is no float one";
    EXPECT_EQ(newer.Value<int32_t>("added"), 5);
    EXPECT_EQ(newer.Value<int32_t>("last"), 7);
}

// Each stored number under another type: a plain cast through the registered conversions
// (narrowing keeps the low bits, widening follows the stored sign); no float to an integer,
// no "SInt64" into 32 bits; a string stored under "int" keeps its text, an empty stored one
// replaces the text.
TEST_F(ScriptFieldTypeTreeRead, StoredNumbersConvertAsRegistered)
{
    ScriptInstance stored("StoredNumbers");
    Stored data;
    StoreScript(stored, data);
    ScriptInstance read("ReadNumbers");
    ReadInto(data, read);
    EXPECT_EQ(read.Value<int16_t>("a"), 0x2345);
    EXPECT_EQ(read.Value<int32_t>("b"), -1);
    EXPECT_EQ(read.Value<int32_t>("c"), 65535);
    EXPECT_EQ(read.Value<uint8_t>("d"), 2) << "a boolean takes the low byte as it is";
    EXPECT_EQ(read.Value<uint8_t>("e"), 0);
    EXPECT_EQ(read.Value<int32_t>("f"), 9);
    EXPECT_EQ(read.Value<int32_t>("g"), 9);
    EXPECT_EQ(read.Value<float>("h"), 0.1f);
    EXPECT_EQ(read.Value<float>("i"), 16777216.0f);
    EXPECT_EQ(read.Text("k"), "kept");
    EXPECT_EQ(read.Text("l"), "");
    EXPECT_EQ(read.Value<double>("m"), 0.5);
    EXPECT_EQ(read.Value<int64_t>("n"), -3);
}

// An array keeps its object at the stored count and takes a new one of exactly the stored
// count otherwise; a list keeps its items at the stored count; elements without a conversion
// are zero; an array read per element gives what the fast path gives.
TEST_F(ScriptFieldTypeTreeRead, ArraysTakeTheStoredCount)
{
    const auto storedNumbers = [](std::vector<int32_t> values, Stored& stored) {
        ScriptInstance source("NumberArray");
        MonoArray* array = NewManagedArray(g_ScriptingRuntime.mono_get_int32_class(), 4, values.size());
        for (size_t i = 0; i < values.size(); ++i)
            std::memcpy(ManagedArrayElementAddress(array, static_cast<int32_t>(i), 4), &values[i], 4);
        source.SetObject("numbers", array);
        StoreScript(source, stored);
    };
    ScriptInstance script("NumberArray");
    Stored three;
    storedNumbers({1, 2, 3}, three);
    ReadInto(three, script);
    MonoObject* first = script.Object("numbers");
    Stored other;
    storedNumbers({4, 5, 6}, other);
    ReadInto(other, script);
    EXPECT_EQ(script.Object("numbers"), first);
    EXPECT_EQ(Ints(first), (std::vector<int32_t>{4, 5, 6}));
    Stored five;
    storedNumbers({1, 2, 3, 4, 5}, five);
    ReadInto(five, script);
    EXPECT_EQ(Ints(script.Object("numbers")), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    Stored none;
    storedNumbers({}, none);
    ReadInto(none, script);
    EXPECT_EQ(Ints(script.Object("numbers")), std::vector<int32_t>{});

    // A list with spare capacity keeps its items at the stored count.
    ScriptInstance list("NumberList");
    void* arguments[2];
    int32_t count = 3;
    int32_t capacity = 8;
    arguments[0] = &count;
    arguments[1] = &capacity;
    MonoObject* exception = nullptr;
    g_ScriptingRuntime.mono_runtime_invoke(SearchManagedMethod(list.Class(), "MakeList", 2), list.Get(), arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    ScriptInstance listSource("NumberList");
    count = 3;
    capacity = 3;
    g_ScriptingRuntime.mono_runtime_invoke(SearchManagedMethod(listSource.Class(), "MakeList", 2), listSource.Get(), arguments, &exception);
    Stored listed;
    StoreScript(listSource, listed);
    ReadInto(listed, list);
    EXPECT_EQ(list.CallForInt("ListCount"), 3);
    EXPECT_EQ(list.CallForInt("ListCapacity"), 8);
    count = 4;
    g_ScriptingRuntime.mono_runtime_invoke(SearchManagedMethod(listSource.Class(), "MakeList", 2), listSource.Get(), arguments, &exception);
    Stored four;
    StoreScript(listSource, four);
    ReadInto(four, list);
    EXPECT_EQ(list.CallForInt("ListCount"), 4);
    EXPECT_EQ(list.CallForInt("ListCapacity"), 4);
    EXPECT_EQ(list.CallForInt("Sum"), 100 + 101 + 102 + 103);

    // Stored floats where integers are expected: the stored count of zeros.
    Floats floats;
    floats.numbers.push_back(1.5f);
    floats.numbers.push_back(2.5f);
    Stored floatData;
    StoreNative(floats, floatData);
    ReadInto(floatData, script);
    EXPECT_EQ(Ints(script.Object("numbers")), (std::vector<int32_t>{0, 0}));

    // The element nodes marked aligned take the per-element path over the same bytes.
    ScriptInstance vectors("AllKinds");
    test::TestObjects objects;
    MonoMethod* fill = SearchManagedMethod(vectors.Class(), "Fill", 1);
    int32_t seed = 4;
    void* fillArguments[] = {&seed};
    g_ScriptingRuntime.mono_runtime_invoke(fill, vectors.Get(), fillArguments, &exception);
    Stored all;
    StoreScript(vectors, all);
    ScriptInstance fast("AllKinds");
    ReadInto(all, fast);
    const TypeTreeCursor data = all.tree.Root().FindByPath("vectors.Array.data");
    ASSERT_TRUE(data.IsValid());
    all.tree.MutableNode(data).metaFlags |= kMetaFlagAlignBytes;
    ScriptInstance slow("AllKinds");
    ReadInto(all, slow);
    EXPECT_EQ(test::ToVector(test::WriteScript(slow.Get(), slow.Class())), test::ToVector(test::WriteScript(fast.Get(), fast.Class())));
    EXPECT_EQ(test::ToVector(test::WriteScript(fast.Get(), fast.Class())), test::ToVector(all.bytes));
}

// A fixed buffer takes the first of the stored elements that fit and keeps the rest.
TEST_F(ScriptFieldTypeTreeRead, FixedBuffersTakeWhatFits)
{
    for (const std::vector<int32_t>& values : {std::vector<int32_t>{1, 2}, std::vector<int32_t>{1, 2, 3, 4, 5, 6}})
    {
        ScriptInstance source("BufferArraysHolder");
        MonoArray* array = NewManagedArray(g_ScriptingRuntime.mono_get_int32_class(), 4, values.size());
        for (size_t i = 0; i < values.size(); ++i)
            std::memcpy(ManagedArrayElementAddress(array, static_cast<int32_t>(i), 4), &values[i], 4);
        // buffers.ints: the struct's array field, the first of its fields.
        StoreManagedReference(source.FieldAddress("buffers"), reinterpret_cast<MonoObject*>(array));
        source.SetValue<int32_t>("after", 8);
        Stored stored;
        StoreScript(source, stored);
        ScriptInstance holder("BufferHolder");
        const int32_t before[4] = {-1, -2, -3, -4};
        std::memcpy(holder.FieldAddress("buffers"), before, sizeof(before));
        ReadInto(stored, holder);
        int32_t ints[4];
        std::memcpy(ints, holder.FieldAddress("buffers"), sizeof(ints));
        if (values.size() == 2)
            EXPECT_EQ(std::vector<int32_t>(ints, ints + 4), (std::vector<int32_t>{1, 2, -3, -4}));
        else
            EXPECT_EQ(std::vector<int32_t>(ints, ints + 4), (std::vector<int32_t>{1, 2, 3, 4}));
        EXPECT_EQ(holder.Value<int32_t>("after"), 8);
    }
}

// An "Array" without "data" reads no element and leaves the frames as they were: the field
// that follows is read.
TEST_F(ScriptFieldTypeTreeRead, AnArrayWithoutElementsKeepsTheFramesBalanced)
{
    NoElements value;
    Stored stored;
    StoreNative(value, stored);
    ScriptInstance script("NumberArray");
    ReadInto(stored, script);
    EXPECT_EQ(Ints(script.Object("numbers")), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(script.Value<int32_t>("after"), 21);
}

// Nested classes and references: a null class field not stored gets its default object; a
// struct keeps the fields its stored node lacks; an array of nested classes of the stored count
// is read in place, of another count made anew; a reference stored as 0 becomes null, one stored
// as a live object's ID (option 0x1 clear) names it, one not stored keeps its object, and one
// naming an object of another class becomes null.
TEST_F(ScriptFieldTypeTreeRead, NestedClassesAndReferences)
{
    ScriptInstance flag("FlagThenNumber");
    Stored noNested;
    StoreScript(flag, noNested);
    ScriptInstance nested("NestedFields");
    ReadInto(noNested, nested);
    EXPECT_NE(nested.Object("nested"), nullptr);
    EXPECT_EQ(nested.Object("nestedArray"), nullptr);

    PartialInner partial;
    Stored partialData;
    StoreNative(partial, partialData);
    nested.SetObject("nested", nullptr);
    const int32_t position[3] = {0, 0, 0x40400000};
    std::memcpy(nested.FieldAddress("inner") + 16, position, sizeof(position));
    ReadInto(partialData, nested);
    EXPECT_EQ(nested.Value<int32_t>("inner"), 41);
    EXPECT_EQ(std::memcmp(nested.FieldAddress("inner") + 16, position, sizeof(position)), 0) << "the position is not stored";

    // Arrays of nested classes.
    ScriptInstance source("NestedFields");
    MonoClass* nestedClass = test::SerializedClass("Nested");
    const auto storeElements = [&](int32_t count, Stored& stored) {
        MonoArray* array = NewManagedArray(nestedClass, 8, static_cast<uint64_t>(count));
        for (int32_t i = 0; i < count; ++i)
        {
            ScriptInstance element("Nested");
            element.SetValue<int32_t>("number", 10 + i);
            SetManagedArrayObjectElement(array, i, element.Get());
        }
        source.SetObject("nestedArray", reinterpret_cast<MonoObject*>(array));
        StoreScript(source, stored);
    };
    Stored two;
    storeElements(2, two);
    ReadInto(two, nested);
    MonoArray* elements = static_cast<MonoArray*>(nested.Object("nestedArray"));
    ASSERT_EQ(ManagedArrayLength(elements), 2);
    MonoObject* kept[2] = {ManagedArrayObjectElement(elements, 0), ManagedArrayObjectElement(elements, 1)};
    ReadInto(two, nested);
    EXPECT_EQ(nested.Object("nestedArray"), reinterpret_cast<MonoObject*>(elements));
    EXPECT_EQ(ManagedArrayObjectElement(elements, 1), kept[1]) << "read in place";
    EXPECT_EQ(ScriptInstance(kept[1], nestedClass).Value<int32_t>("number"), 11);
    Stored three;
    storeElements(3, three);
    ReadInto(three, nested);
    MonoArray* grown = static_cast<MonoArray*>(nested.Object("nestedArray"));
    ASSERT_EQ(ManagedArrayLength(grown), 3);
    EXPECT_NE(ManagedArrayObjectElement(grown, 0), kept[0]);
    EXPECT_EQ(ScriptInstance(ManagedArrayObjectElement(grown, 2), nestedClass).Value<int32_t>("number"), 12);

    // References.
    test::TestObjects objects;
    GameObject* live = objects.MakeGameObject(true);
    MonoObject* other = GetOrCreateManagedObject(objects.MakeGameObject(true));
    ScriptInstance reference("OneReference");
    reference.SetObject("target", other);
    StoredTarget nullReference;
    Stored nullData;
    StoreNative(nullReference, nullData);
    ReadInto(nullData, reference);
    EXPECT_EQ(reference.Object("target"), nullptr);
    StoredTarget liveReference;
    liveReference.fileID = live->GetInstanceID();
    Stored liveData;
    StoreNative(liveReference, liveData);
    ReadInto(liveData, reference);
    EXPECT_EQ(GetInstanceIDOfManagedObject(reference.Object("target")), live->GetInstanceID());
    ReadInto(noNested, reference);
    EXPECT_EQ(GetInstanceIDOfManagedObject(reference.Object("target")), live->GetInstanceID()) << "not stored: kept";

    // A reference to an object that is no game object.
    StoredTarget wrongClass;
    wrongClass.fileID = objects.MakeComponent<Transform>(live)->GetInstanceID();
    Stored wrongData;
    StoreNative(wrongClass, wrongData);
    ReadInto(wrongData, reference);
    EXPECT_EQ(reference.Object("target"), nullptr);
}

// A layer mask of the first version held 16 layers: one with bit 5 set is widened to the upper
// 16 bits; one of the current version is read as it is.
struct StoredLayers
{
    struct Mask
    {
        static constexpr const char* kTypeName = "BitField";
        int version = 1;
        uint32_t m_Bits = 0x21;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            transfer.Transfer(m_Bits, "m_Bits");
        }
    } layers;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(layers, "layers");
    }
};

TEST_F(ScriptFieldTypeTreeRead, FirstVersionLayerMasksAreWidened)
{
    for (int version : {1, 2})
    {
        StoredLayers value;
        value.layers.version = version;
        Stored stored;
        StoreNative(value, stored);
        ScriptInstance script("AllKinds");
        ReadInto(stored, script);
        EXPECT_EQ(script.Value<uint32_t>("layers"), version == 1 ? 0xFFFF0021u : 0x21u) << version;
    }
}

// OnAfterDeserialize runs after the fields, unless option 0x80 is set; OnBeforeSerialize never.
TEST_F(ScriptFieldTypeTreeRead, AfterDeserializeRunsLastUnlessSuppressed)
{
    ScriptInstance source("CallbackScript");
    source.SetValue<int32_t>("value", 8);
    Stored stored;
    StoreScript(source, stored);
    test::CallSerializedForString("CallbackLog", "Take");
    ScriptInstance target("CallbackScript");
    ReadInto(stored, target);
    EXPECT_EQ(test::CallSerializedForString("CallbackLog", "Take"), "nested after 0;point after 0;after 8;");
    ReadInto(stored, target, kTransferOptionNoScriptCallbacks);
    EXPECT_EQ(test::CallSerializedForString("CallbackLog", "Take"), "");
}

// ---- The engine-backed values: a stored value replaces the held one whole, parts not stored
// taking the kind's defaults.

struct CurveWithoutModes
{
    struct Curve
    {
        static constexpr const char* kTypeName = "AnimationCurve";
        dynamic_array<Keyframe> m_Curve{kMemTempAlloc};
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_Curve, "m_Curve");
        }
    } curve;
    struct LeftOnly
    {
        static constexpr const char* kTypeName = "RectOffset";
        int32_t m_Left = 6;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_Left, "m_Left");
        }
    } offset;
    struct EmptyGradient
    {
        static constexpr const char* kTypeName = "Gradient";
        template<class TransferFunction>
        void Transfer(TransferFunction&)
        {
        }
    } gradient;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(gradient, "gradient");
        transfer.Transfer(offset, "offset");
    }
};

// A gradient of the first version: its keys as packed colours.
struct FirstVersionGradient
{
    struct Stored
    {
        static constexpr const char* kTypeName = "Gradient";
        ColorRGBA32 keys[8] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 51)};
        uint16_t colorTimes[8] = {0, 65535};
        uint16_t alphaTimes[8] = {0, 65535};
        int32_t mode = 0;
        uint8_t colorKeys = 2;
        uint8_t alphaKeys = 2;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            for (int i = 0; i < 8; ++i)
                transfer.Transfer(keys[i], Gradient::kKeyNames[i]);
            for (int i = 0; i < 8; ++i)
                transfer.Transfer(colorTimes[i], Gradient::kColorTimeNames[i]);
            for (int i = 0; i < 8; ++i)
                transfer.Transfer(alphaTimes[i], Gradient::kAlphaTimeNames[i]);
            transfer.Transfer(mode, "m_Mode");
            transfer.Transfer(colorKeys, "m_NumColorKeys");
            transfer.Transfer(alphaKeys, "m_NumAlphaKeys");
            transfer.Align();
        }
    } gradient;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gradient, "gradient");
    }
};

TEST_F(ScriptFieldTypeTreeRead, EngineBackedValuesReplaceTheHeldValueWhole)
{
    ScriptInstance script("EngineBacked");
    MonoObject* offset = CreateManagedObjectAndConstruct(GetEngineClass(kEngineClassRectOffset));
    *EngineBackedValueOf<RectOffset>(offset) = RectOffset(1, 2, 3, 4);
    script.SetObject("offset", offset);
    MonoObject* gradient = CreateManagedObjectAndConstruct(GetEngineClass(kEngineClassGradient));
    EngineBackedValueOf<Gradient>(gradient)->SetMode(kGradientModeFixed);
    script.SetObject("gradient", gradient);

    CurveWithoutModes value;
    value.curve.m_Curve.push_back(Keyframe(2.0f, 5.0f));
    value.curve.m_Curve.push_back(Keyframe(1.0f, 6.0f));
    Stored stored;
    StoreNative(value, stored);
    ReadInto(stored, script);
    const AnimationCurve* curve = EngineBackedValueOf<AnimationCurve>(script.Object("curve"));
    ASSERT_NE(curve, nullptr) << "a null field gets a new curve";
    ASSERT_EQ(curve->GetKeyCount(), 2);
    EXPECT_EQ(curve->GetKey(0).time, 2.0f) << "the stored order stays";
    EXPECT_EQ(curve->GetPreInfinity(), 2);
    EXPECT_EQ(curve->GetPostInfinity(), 2);
    EXPECT_EQ(script.Object("offset"), offset);
    EXPECT_EQ(*EngineBackedValueOf<RectOffset>(offset), RectOffset(6, 0, 0, 0));
    EXPECT_EQ(script.Object("gradient"), gradient);
    EXPECT_EQ(EngineBackedValueOf<Gradient>(gradient)->GetMode(), kGradientModeBlend) << "an empty stored gradient is the default one";
    EXPECT_EQ(EngineBackedValueOf<Gradient>(gradient)->GetColorKeyCount(), 2);

    // The first version's packed keys, read as colours.
    FirstVersionGradient old;
    Stored oldData;
    StoreNative(old, oldData);
    ReadInto(oldData, script);
    const Gradient* read = EngineBackedValueOf<Gradient>(script.Object("gradient"));
    EXPECT_EQ(read->GetKey(0).r, 1.0f);
    EXPECT_EQ(read->GetKey(1).b, 1.0f);
    EXPECT_EQ(read->GetKey(1).a, 0.2f);
}

// A stored style calls its InternalOnAfterDeserialize once, each stored element of an array
// once; a style not stored is left alone.
TEST_F(ScriptFieldTypeTreeRead, StylesCallTheirHookWhenStored)
{
    test::ScopedTestGUIModule gui;
    ScriptInstance source("StyleFields");
    MonoClass* styleClass = test::SerializedClass("TestGUIStyle");
    MonoObject* style = CreateManagedObjectAndConstruct(styleClass);
    EngineBackedValueOf<GUIStyle>(style)->m_Name = "single";
    source.SetObject("style", style);
    MonoArray* styles = NewManagedArray(styleClass, 8, 3);
    for (int32_t i = 0; i < 3; ++i)
    {
        MonoObject* element = CreateManagedObjectAndConstruct(styleClass);
        EngineBackedValueOf<GUIStyle>(element)->m_Name = ("e" + std::to_string(i)).c_str();
        SetManagedArrayObjectElement(styles, i, element);
    }
    source.SetObject("styles", reinterpret_cast<MonoObject*>(styles));
    Stored stored;
    StoreScript(source, stored);
    test::TakeStyleAfterDeserializeLog();
    ScriptInstance target("StyleFields");
    ReadInto(stored, target);
    EXPECT_EQ(test::TakeStyleAfterDeserializeLog(), "single;e0;e1;e2;");
    EXPECT_STREQ(EngineBackedValueOf<GUIStyle>(target.Object("style"))->m_Name.c_str(), "single");

    ScriptInstance flag("FlagThenNumber");
    Stored noStyle;
    StoreScript(flag, noStyle);
    ReadInto(noStyle, target);
    EXPECT_EQ(test::TakeStyleAfterDeserializeLog(), "");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
