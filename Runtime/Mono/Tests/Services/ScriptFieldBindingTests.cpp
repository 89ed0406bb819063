// Paths of fields on real managed behaviour and asset objects bound and written through raw
// memory, with what C# then reads back as the check of every offset: struct fields, the most
// derived declaration, the engine classes' fields left out, the kinds that bind and those that
// do not, and paths through references refused.
#include "Runtime/Mono/Services/ScriptFieldBinding.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
MonoObject* NewBehaviour(const char* kind)
{
    void* arguments[] = {NewManagedString(kind)};
    return test::CallTestMethod("DirectorScripts", "NewFieldBehaviour", arguments, 1);
}

std::string Fields(MonoObject* object)
{
    void* arguments[] = {object};
    return test::CallForString("DirectorScripts", "ReadFields", arguments, 1);
}

TEST(ScriptFieldBinding, BoundFieldsAreWrittenWhereTheScriptReadsThem)
{
    struct Row
    {
        const char* kind;
        const char* path;
        bool bound;
        int32_t typeCode;
        float value;
        const char* fieldsAfter;
    };
    const Row rows[] = {
        {"plain", "speed", true, kManagedTypeSingle, 2.5f, "0 2.5 False 0 0 False 0"},
        {"plain", "group.inner", true, kManagedTypeSingle, -1.25f, "0 0 False 0 -1.25 False 0"},
        {"plain", "group.flag", true, kManagedTypeBoolean, 1.0f, "0 0 False 0 0 True 0"},
        {"plain", "on", true, kManagedTypeBoolean, 0.0005f, "0 0 False 0 0 False 0"},
        {"plain", "on", true, kManagedTypeBoolean, -0.002f, "0 0 True 0 0 False 0"},
        // An 8-byte float moves as a double.
        {"plain", "precise", true, kManagedTypeDouble, 0.5f, "0 0 False 0.5 0 False 0"},
        // Filled but not bound, and nothing written.
        {"plain", "count", false, kManagedTypeInt32, 7.0f, "0 0 False 0 0 False 0"},
        {"plain", "group.before", false, kManagedTypeInt32, 7.0f, "0 0 False 0 0 False 0"},
        // The derived class's own field wins over the base's of the same name.
        {"derived", "speed", true, kManagedTypeSingle, 3.0f, "0 0 False 0 0 False 0 3"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.kind) + " " + row.path);
        MonoObject* behaviour = NewBehaviour(row.kind);
        ScriptFieldBinding binding;
        EXPECT_EQ(BindScriptField(row.path, behaviour, binding), row.bound);
        EXPECT_EQ(binding.typeCode, row.typeCode);
        EXPECT_EQ(binding.IsFloat(), row.typeCode == kManagedTypeSingle || row.typeCode == kManagedTypeDouble);
        EXPECT_EQ(binding.IsBool(), row.typeCode == kManagedTypeBoolean);
        binding.SetValue(behaviour, row.value);
        EXPECT_EQ(Fields(behaviour), row.fieldsAfter);
        if (row.bound)
        {
            const float expected = binding.IsBool() ? ((row.value > 0.001f || row.value < -0.001f) ? 1.0f : 0.0f) : row.value;
            EXPECT_EQ(binding.GetValue(behaviour), expected);
        }
        else
            EXPECT_EQ(binding.GetValue(behaviour), 0.0f);
        binding.Clear();
        EXPECT_EQ(binding.offset, 0);
    }
}

// The struct field's offset counts the holder's object header once.
TEST(ScriptFieldBinding, AStructFieldsOffsetDropsTheInnerHeader)
{
    MonoObject* behaviour = NewBehaviour("plain");
    MonoClass* klass = GetClassOfManagedObject(behaviour);
    MonoClassField* group = GetManagedClassField(klass, "group");
    ASSERT_NE(group, nullptr);
    MonoClassField* inner = GetManagedClassField(GetClassFromManagedType(GetManagedFieldType(group)), "inner");
    ASSERT_NE(inner, nullptr);
    ScriptFieldBinding binding;
    ASSERT_TRUE(BindScriptField("group.inner", behaviour, binding));
    EXPECT_EQ(binding.offset, static_cast<int32_t>(GetManagedFieldOffset(group) + GetManagedFieldOffset(inner)) - 16);
}

TEST(ScriptFieldBinding, PathsThatDoNotBind)
{
    MonoObject* behaviour = NewBehaviour("plain");
    MonoObject* asset = test::CallTestMethod("DirectorScripts", "NewFieldAsset", nullptr, 0);
    ScriptFieldBinding binding;
    ASSERT_TRUE(BindScriptField("weight", asset, binding));
    binding.SetValue(asset, 0.75f);
    EXPECT_EQ(Fields(asset), "0.75");
    struct Row
    {
        const char* path;
        MonoObject* object;
    };
    const Row rows[] = {
        {"", behaviour},
        {"missing", behaviour},
        {"Speed", behaviour},
        {"group.missing", behaviour},
        // The fields of the engine's Object (above ScriptableObject) are never candidates.
        {"m_CachedPtr", asset},
        // Through a reference: the offset would lie in another object.
        {"reference.speed", behaviour},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        ScriptFieldBinding refused;
        EXPECT_FALSE(BindScriptField(row.path, row.object, refused));
        EXPECT_EQ(refused.typeCode, 0);
        EXPECT_EQ(refused.offset, 0);
    }
    // The asset's native object goes with the test: later tests expect no script objects left.
    DestroyObjectImmediate(static_cast<Object*>(GetManagedObjectNativePointer(asset)));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
