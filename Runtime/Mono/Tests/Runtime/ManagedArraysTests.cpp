/*
 * Checks the direct memory access to Mono arrays against a running runtime: lengths, element
 * addresses, rank, element stores and building an array from raw pointers. Arrays come either from
 * methods of the managed fixture class or from the native creation calls, and are then read back
 * through native addresses or managed code. The store test depends on order: the array is pinned
 * and aged first, then filled while young collections run, and checked last.
 */
#include "Runtime/Mono/Runtime/ManagedArrays.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The count goes in by address, as Mono's invoke expects for value types; the parameter lives
// until the call returns, so its address stays valid.
MonoArray* NewFixtureArray(const char* method, int32_t count)
{
    void* arguments[] = {&count};
    return static_cast<MonoArray*>(test::CallTestMethod("Arrays", method, arguments));
}

MonoObject* Boxed(int32_t value) { return BoxManagedValue(g_ScriptingRuntime.mono_get_int32_class(), &value); }

int32_t Unboxed(MonoObject* boxed) { return *static_cast<int32_t*>(UnboxManagedValue(boxed)); }

// Keeps an array alive and in place across collections.
struct PinnedArray
{
    // The 1 asks Mono for a pinned handle, so the raw pointer kept beside it stays correct until
    // the destructor frees the handle.
    explicit PinnedArray(MonoArray* held) : array(held), handle(g_ScriptingRuntime.mono_gchandle_new(held, 1)) {}
    ~PinnedArray() { g_ScriptingRuntime.mono_gchandle_free(handle); }
    MonoArray* array;
    uint32_t handle;
};

TEST(ManagedArrays, LayoutIsReadInPlace)
{
    MonoArray* numbers = static_cast<MonoArray*>(test::CallTestMethod("Arrays", "Numbers"));
    ASSERT_NE(numbers, nullptr);
    uint64_t count;
    // Two header words and the bounds pointer take 3 * 8 = 24 bytes, so the count is read at 24
    // and the elements begin at 32. Element 2 of four bytes is then at 32 + 2 * 4 = 40.
    std::memcpy(&count, reinterpret_cast<const char*>(numbers) + 24, sizeof(count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(ManagedArrayLength(numbers), 3);
    EXPECT_EQ(ManagedArrayLengthUnchecked(numbers), 3);
    EXPECT_EQ(ManagedArrayElementAddress(numbers, 0, 4), reinterpret_cast<char*>(numbers) + 32);
    const int32_t* elements = static_cast<const int32_t*>(ManagedArrayElementAddress(numbers, 0, 4));
    EXPECT_EQ(elements[0], 7);
    EXPECT_EQ(elements[1], -2);
    EXPECT_EQ(*static_cast<const int32_t*>(ManagedArrayElementAddress(numbers, 2, 4)), 300);
    EXPECT_EQ(ManagedArrayLength(nullptr), 0);
    EXPECT_EQ(GetManagedArrayElementSize(g_ScriptingRuntime.mono_get_int32_class()), 4);
    EXPECT_EQ(GetManagedArrayClassElementSize(GetManagedArrayClass(g_ScriptingRuntime.mono_get_double_class(), 1)), 8);
}

TEST(ManagedArrays, MultiDimensionalArraysHaveTheirRank)
{
    MonoClass* intClass = g_ScriptingRuntime.mono_get_int32_class();
    // After the element class and its size of 4 come the dimensions. The length is the total over
    // all of them: 2 * 3 = 6 here and 2 * 3 * 4 = 24 for the cube.
    MonoArray* square = NewManagedArray2D(intClass, 4, 2, 3);
    MonoArray* cube = NewManagedArray3D(intClass, 4, 2, 3, 4);
    ASSERT_NE(square, nullptr);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(g_ScriptingRuntime.mono_class_get_rank(GetClassOfManagedObject(square)), 2);
    EXPECT_EQ(g_ScriptingRuntime.mono_class_get_rank(GetClassOfManagedObject(cube)), 3);
    EXPECT_EQ(ManagedArrayLength(square), 6);
    EXPECT_EQ(ManagedArrayLength(cube), 24);
    MonoArray* single = NewManagedArray(intClass, 4, 5);
    EXPECT_EQ(ManagedArrayLength(single), 5);
}

// Young objects stored into an old array stay reachable through young collections: the
// stores go through the write barrier. Each round runs a young collection between stores.
TEST(ManagedArrays, StoresIntoOldArraysSurviveYoungCollections)
{
    constexpr int32_t kCount = 2000;
    for (const bool pointerForm : {false, true})
    {
        PinnedArray pinned(NewFixtureArray("NewObjects", kCount));
        ASSERT_NE(pinned.array, nullptr);
        // Collections of the highest generation run before the first store, so the array counts as
        // old when the fresh boxes go in.
        CollectManagedGarbage(GetManagedGCMaxGeneration());
        CollectManagedGarbage(GetManagedGCMaxGeneration());
        for (int32_t i = 0; i < kCount; ++i)
        {
            if (pointerForm)
                SetManagedArrayPointerElement(pinned.array, i, Boxed(i));
            else
                SetManagedArrayObjectElement(pinned.array, i, Boxed(i));
            // True at i = 49, 99 and so on up to 1999, which makes 40 young collections per form,
            // while later slots are still being filled.
            if (i % 50 == 49)
                CollectManagedGarbage(0);
        }
        CollectManagedGarbage(0);
        bool allKept = true;
        for (int32_t i = 0; i < kCount && allKept; ++i)
        {
            MonoObject* element = ManagedArrayObjectElement(pinned.array, i);
            // The order matters: null and a foreign class are ruled out before the value is
            // unboxed. The loop ends at the first bad element, so one loss gives one failure.
            allKept = element != nullptr && GetClassOfManagedObject(element) == g_ScriptingRuntime.mono_get_int32_class() &&
                      Unboxed(element) == i;
            EXPECT_TRUE(allKept) << "element " << i << (pointerForm ? " (pointer form)" : "");
        }
        // An array is a reference, so it is passed as the pointer itself, unlike the count in
        // NewFixtureArray.
        void* arguments[] = {pinned.array};
        const MonoObject* sum = test::CallTestMethod("Arrays", "Sum", arguments);
        ASSERT_NE(sum, nullptr);
        // The boxed sum's value follows the 16-byte object header. It is 2000 * 1999 / 2 =
        // 1999000, well within int32_t.
        EXPECT_EQ(*reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(sum) + 16), kCount * (kCount - 1) / 2);
    }
}

TEST(ManagedArrays, PointerElementsOfValueArraysAreStoredAsThey)
{
    MonoArray* pointers = NewFixtureArray("NewPointers", 3);
    // These are plain numbers and not object references, so they must come back bit for bit, the
    // null in the middle included.
    void* values[] = {reinterpret_cast<void*>(uintptr_t{0x1234}), nullptr, reinterpret_cast<void*>(uintptr_t{0xdeadbeef})};
    for (int32_t i = 0; i < 3; ++i)
        SetManagedArrayPointerElement(pointers, i, values[i]);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(*static_cast<void**>(ManagedArrayPointerElementAddress(pointers, i)), values[i]);

    MonoClass* intPtrClass = GetClassOfManagedObject(
        BoxManagedValue(g_ScriptingRuntime.mono_class_from_name(g_ScriptingRuntime.mono_get_corlib(), "System", "IntPtr"), &values[0]));
    MonoArray* made = NewManagedArrayFromPointers(values, 3, intPtrClass);
    ASSERT_EQ(ManagedArrayLength(made), 3);
    EXPECT_EQ(*static_cast<void**>(ManagedArrayElementAddress8(made, 2)), values[2]);
    EXPECT_EQ(ManagedArrayFirstElementAddress(made), ManagedArrayPointerElementAddress(made, 0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
