// The native global shader property and property array operations, on real Mono for the
// managed arrays and lists: built-in names routed to the calling thread's device and nowhere
// else, the defaults of missing values, and arrays and lists copied out of a store.
#include "Runtime/Mono/Bindings/Graphics/ShaderPropertyArrays.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/GlobalShaderStateTest.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Checks three things: which names reach the device, what missing values read as, and how arrays
// travel between managed memory and a property store. The global setters and getters run against
// the fixture's `device` and `global`, so each test can tell which of the two took a write. The
// array tests use a local store instead: they fill it from a managed array, then copy it out to a
// new managed array or into a script-made list, whose fields are read back at raw offsets.
constexpr int32_t kBuiltinVector5 = 0x40000005;
// The top two bits of a name choose its kind and the low bits are the index: 01 is a vector
// (0x40000005 is vector 5) and 10 a matrix (0x80000003 is matrix 3). The cast is needed because a
// matrix name is above the largest int32_t, so these names are negative.
constexpr int32_t kBuiltinMatrix3 = static_cast<int32_t>(0x80000003u);
constexpr int32_t kOrdinaryName = 0x00012345;

// Gives sixteen different elements, so a shifted, transposed or partly copied matrix can't compare
// equal. Counting(10.0f) holds 10 to 25.
Matrix4x4f Counting(float from)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = from + float(i);
    return m;
}

// Exact comparison is right here, as the tests use small whole numbers that a float holds without
// rounding.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

class ShaderPropertyArrays : public test::GlobalShaderStateTest
{
protected:
    // Mono takes a value type argument as a pointer to it, hence the address of the parameter,
    // which stays valid until the call returns.
    static MonoObject* List(const char* method, int32_t capacity)
    {
        void* arguments[] = {&capacity};
        return test::CallTestMethod("ShaderPropertyScripts", method, arguments, 1);
    }
};

TEST_F(ShaderPropertyArrays, BuiltinNamesWriteAndReadTheDeviceNeverTheGlobalStore)
{
    const Vector4f value(1.5f, -2.0f, 3.25f, 4.0f);
    // Cleared first, so that finding it true below can only come from the setter.
    device.GetBuiltinParamValues().changed = false;
    SetGlobalShaderVector(kBuiltinVector5, value);
    EXPECT_TRUE(device.GetBuiltinParamValues().changed);
    EXPECT_EQ(device.GetBuiltinParamValues().GetVector(static_cast<BuiltinShaderVector>(5)), value);
    EXPECT_EQ(GetGlobalShaderVector(kBuiltinVector5), value);

    // The vector write left the flag true; without this reset the matrix check would pass on its
    // own.
    device.GetBuiltinParamValues().changed = false;
    SetGlobalShaderMatrix(kBuiltinMatrix3, Counting(10.0f));
    EXPECT_TRUE(device.GetBuiltinParamValues().changed);
    EXPECT_TRUE(SameMatrix(device.GetBuiltinParamValues().GetMatrix(static_cast<BuiltinShaderMatrix>(3)), Counting(10.0f)));
    EXPECT_TRUE(SameMatrix(GetGlobalShaderMatrix(kBuiltinMatrix3), Counting(10.0f)));

    EXPECT_EQ(global->GetEntryCount(), 0) << "built-in writes do not enter the global store";

    // The device's value is what reads answer, even when it changes behind the store.
    device.GetBuiltinParamValues().GetWritableVector(static_cast<BuiltinShaderVector>(5)) = Vector4f(9.0f, 8.0f, 7.0f, 6.0f);
    EXPECT_EQ(GetGlobalShaderVector(kBuiltinVector5), Vector4f(9.0f, 8.0f, 7.0f, 6.0f));
}

TEST_F(ShaderPropertyArrays, OrdinaryNamesAndMinusOneGoToTheGlobalStore)
{
    // -1 has all bits set, so its top two bits are 11, which is neither the vector nor the matrix
    // tag.
    EXPECT_FALSE(IsBuiltinVectorPropertyName(-1));
    EXPECT_FALSE(IsBuiltinMatrixPropertyName(-1));
    EXPECT_FALSE(IsBuiltinVectorPropertyName(static_cast<int32_t>(0xC0000001u))) << "the texture tag";
    // 0xBFFFFFFF is tag 10 with every index bit set, the highest matrix name. The predicate looks
    // at the tag alone and doesn't ask whether the index is in the device's table.
    EXPECT_TRUE(IsBuiltinMatrixPropertyName(static_cast<int32_t>(0xBFFFFFFFu)));

    // Kept to show at the end that an ordinary write leaves the device's vector 0 as it was.
    const Vector4f before = device.GetBuiltinParamValues().GetVector(static_cast<BuiltinShaderVector>(0));
    // One name takes a vector, a matrix and a float in turn, and each reads back its own value
    // afterwards: an entry is found by name and type together, so the later writes don't replace
    // the earlier ones.
    SetGlobalShaderVector(kOrdinaryName, Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    SetGlobalShaderMatrix(kOrdinaryName, Counting(1.0f));
    SetGlobalShaderFloat(kOrdinaryName, 0.5f);
    EXPECT_GE(global->FindEntry(kOrdinaryName, kShaderPropertyVector), 0);
    EXPECT_EQ(GetGlobalShaderVector(kOrdinaryName), Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_TRUE(SameMatrix(GetGlobalShaderMatrix(kOrdinaryName), Counting(1.0f)));
    EXPECT_EQ(GetGlobalShaderFloat(kOrdinaryName), 0.5f);
    EXPECT_EQ(device.GetBuiltinParamValues().GetVector(static_cast<BuiltinShaderVector>(0)), before);
}

TEST_F(ShaderPropertyArrays, MissingValuesReadAsTheirDefaults)
{
    const int32_t never = 0x00054321;
    // A missing matrix reads as identity, unlike the float and vector, which read as zeros.
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_EQ(GetGlobalShaderFloat(never), 0.0f);
    EXPECT_EQ(GetGlobalShaderVector(never), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(SameMatrix(GetGlobalShaderMatrix(never), identity));
    EXPECT_EQ(GetShaderPropertyTexture(*global, never), nullptr);
    // Setting null still makes an entry. A missing texture and one set to null read the same, and
    // only FindEntry tells them apart.
    SetGlobalShaderTexture(never, nullptr);
    EXPECT_GE(global->FindEntry(never, kShaderPropertyTexture), 0);
    EXPECT_EQ(GetShaderPropertyTexture(*global, never), nullptr) << "a texture set to null reads as null";
    EXPECT_EQ(GetShaderPropertyTextureObject(*global, never), nullptr);
}

// A built-in name past the device's table is refused rather than written out of bounds.
TEST_F(ShaderPropertyArrays, BuiltinNamesPastTheTableAreRefused)
{
    // Valid indices end at kShaderVectorCount - 1, so this is the first one outside. The write
    // must not fall back to the global store either, which the entry count of 0 shows.
    const int32_t past = 0x40000000 | kShaderVectorCount;
    SetGlobalShaderVector(past, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(GetGlobalShaderVector(past), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(global->GetEntryCount(), 0);
}

TEST_F(ShaderPropertyArrays, ArraysCopyOutWithTheirElementClass)
{
    ShaderPropertyStore block(kMemTempAlloc);
    // The count limits the copy: four floats are offered, three are asked for, and 4.0f is left
    // out.
    SetShaderPropertyArrayFromManaged(block, 7, kShaderArrayFloat, test::FloatArray({1.0f, 2.0f, 3.0f, 4.0f}), 3);
    EXPECT_EQ(test::ElementsOf<float>(reinterpret_cast<MonoObject*>(CopyShaderPropertyArrayToManaged(block, 7, kShaderArrayFloat))),
              (std::vector<float>{1.0f, 2.0f, 3.0f}));

    // A count past what the managed array holds takes only what it holds (eight floats: two vectors).
    SetShaderPropertyArrayFromManaged(block, 8, kShaderArrayVector, test::FloatArray({1, 2, 3, 4, 5, 6, 7, 8}), 5);
    // Stored as vectors but read as colors: both are four floats, so the data passes unchanged and
    // the requested kind decides the element class of the new array.
    MonoArray* colors = CopyShaderPropertyArrayToManaged(block, 8, kShaderArrayColor);
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(test::ElementsOf<Vector4f>(reinterpret_cast<MonoObject*>(colors)),
              (std::vector<Vector4f>{Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8)}));
    MonoClass* arrayClass = g_ScriptingRuntime.mono_object_get_class(reinterpret_cast<MonoObject*>(colors));
    EXPECT_EQ(arrayClass, GetManagedArrayClass(GetManagedClassTable()->GetClass(kEngineClassColor), 1));

    EXPECT_EQ(CopyShaderPropertyArrayToManaged(block, 9, kShaderArrayFloat), nullptr) << "missing";
    // An array set with no elements reads as null, just like a name that was never set, so callers
    // get no empty array.
    SetShaderPropertyArrayFromManaged(block, 10, kShaderArrayFloat, test::FloatArray({}), 0);
    EXPECT_EQ(CopyShaderPropertyArrayToManaged(block, 10, kShaderArrayFloat), nullptr) << "set with 0 elements";
    EXPECT_EQ(CopyShaderPropertyArrayToManaged(block, 7, kShaderArrayMatrix), nullptr) << "floats are not matrices";
}

TEST_F(ShaderPropertyArrays, ListsKeepALongEnoughItemsArrayAndMoveTheirVersionOn)
{
    ShaderPropertyStore block(kMemTempAlloc);
    const Matrix4x4f matrices[3] = {Counting(0.0f), Counting(100.0f), Counting(200.0f)};
    MonoArray* source = test::NewArrayOf(GetManagedClassTable()->GetClass(kEngineClassMatrix4x4),
                                         std::vector<Matrix4x4f>(matrices, matrices + 3));
    SetShaderPropertyArrayFromManaged(block, 11, kShaderArrayMatrix, source, 3);

    MonoObject* list = List("MatrixList", 8);
    ManagedListLayout layout;
    ASSERT_TRUE(GetManagedListLayout(list, layout));
    MonoArray* items = GetManagedListItems(list, layout);
    ASSERT_EQ(ManagedArrayLength(items), 8);
    // The list's version is read straight from the object at the layout's byte offset. It has to
    // be taken before the fill, to be compared with the value after it.
    const int32_t version = *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + layout.versionOffset);
    FillManagedListFromShaderPropertyArray(block, 11, kShaderArrayMatrix, list);
    // The same array pointer as before shows that the fill wrote in place and did not allocate.
    EXPECT_EQ(GetManagedListItems(list, layout), items) << "eight elements hold three";
    EXPECT_EQ(GetManagedListCount(list, layout), 3);
    // 64 is the element size in bytes: sixteen floats of four bytes each.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(SameMatrix(*static_cast<Matrix4x4f*>(ManagedArrayElementAddress(items, i, 64)), matrices[i])) << i;
    EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + layout.versionOffset), version + 1);

    // Too short an items array is replaced; a missing entry empties the list.
    MonoObject* shortList = List("MatrixList", 2);
    // Two elements can't hold three matrices, so the list gets a new items array of exactly three.
    FillManagedListFromShaderPropertyArray(block, 11, kShaderArrayMatrix, shortList);
    ASSERT_TRUE(GetManagedListLayout(shortList, layout));
    EXPECT_EQ(ManagedArrayLength(GetManagedListItems(shortList, layout)), 3);
    EXPECT_EQ(GetManagedListCount(shortList, layout), 3);

    MonoObject* floats = List("FloatList", 4);
    ASSERT_TRUE(GetManagedListLayout(floats, layout));
    const int32_t floatVersion = *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(floats) + layout.versionOffset);
    // Nothing was stored under 12. The count drops to 0 and the version still moves on by one, as
    // it does when elements are copied.
    FillManagedListFromShaderPropertyArray(block, 12, kShaderArrayFloat, floats);
    EXPECT_EQ(GetManagedListCount(floats, layout), 0);
    EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<char*>(floats) + layout.versionOffset), floatVersion + 1);
    // A null list must be accepted. No expectation follows, so only a crash would fail here.
    FillManagedListFromShaderPropertyArray(block, 12, kShaderArrayFloat, nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
