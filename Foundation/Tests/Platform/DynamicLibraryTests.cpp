/*
 * Exercises loading, finding and unloading shared libraries, and looking up their symbols, against
 * a real sample library whose path is set at build time. Most tests open that library, then check
 * the returned pointers, the size of the table of loaded libraries and what was logged. The table
 * outlives a single test, so the fixture unloads the sample by name after each one, and sizes are
 * compared with a count taken at the start of the test rather than with fixed numbers.
 */
#include "Foundation/Platform/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using AddFunction = int (*)(int, int);
using NextFunction = int (*)();

const String& SamplePath()
{
    static const String path(MORIX_SAMPLE_LIBRARY_PATH);
    return path;
}

class DynamicLibrary : public testing::Test
{
protected:
    // Runs even when a failed ASSERT leaves the test body early, so the sample never stays loaded
    // for the next test. Tests that unloaded it themselves, or never loaded it, depend on
    // unloading an unknown name being harmless.
    void TearDown() override { UnloadDynamicLibrary(SamplePath()); }
};

TEST_F(DynamicLibrary, SameNameTwiceGivesTheSameHandleAndOneEntry)
{
    const size_t before = GetDynamicLibraryTableSize();
    void* first = LoadDynamicLibrary(SamplePath(), false);
    ASSERT_NE(first, nullptr);
    void* second = LoadDynamicLibrary(SamplePath(), false);
    EXPECT_EQ(second, first);
    EXPECT_EQ(GetDynamicLibraryTableSize(), before + 1);
    EXPECT_EQ(GetLoadedDynamicLibrary(SamplePath()), first);
}

TEST_F(DynamicLibrary, LooksUpFunctionsAndVariables)
{
    void* handle = LoadDynamicLibrary(SamplePath(), false);
    ASSERT_NE(handle, nullptr);
    // Capture begins after the load, so the check for no records covers the three successful
    // lookups alone.
    test::LogCapture capture;
    AddFunction add = reinterpret_cast<AddFunction>(LookupSymbol(handle, String("morix_sample_add")));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(40, 2), 42);
    int* counter = static_cast<int*>(LookupSymbol(handle, String("morix_sample_counter")));
    ASSERT_NE(counter, nullptr);
    // This lookup goes by path instead of by handle, yet must reach the same loaded instance: the
    // function found here changes the variable that counter points to.
    NextFunction next = reinterpret_cast<NextFunction>(LoadSymbol(SamplePath(), String("morix_sample_next")));
    ASSERT_NE(next, nullptr);
    // Copied before the call because next() increments the variable and returns the new value:
    // from 0, it returns 1 and leaves 1 behind.
    const int value = *counter;
    EXPECT_EQ(next(), value + 1);
    EXPECT_EQ(*counter, value + 1);
    EXPECT_TRUE(capture.Records().empty());
}

TEST_F(DynamicLibrary, MissingSymbolAnswersNullAndLogsOneErrorNamingIt)
{
    void* handle = LoadDynamicLibrary(SamplePath(), false);
    ASSERT_NE(handle, nullptr);
    test::LogCapture capture;
    EXPECT_EQ(LookupSymbol(handle, String("morix_no_such_symbol")), nullptr);
    const std::vector<test::CapturedRecord> records = capture.Records();
    ASSERT_EQ(records.size(), 1u);
    const std::string prefix = "Could not load symbol morix_no_such_symbol : ";
    EXPECT_EQ(records[0].message.compare(0, prefix.size(), prefix), 0) << records[0].message;
    // The loader's own text follows and names the symbol again.
    EXPECT_NE(records[0].message.find("morix_no_such_symbol", prefix.size()), std::string::npos);
    EXPECT_EQ(records[0].message.back(), '\n');
    EXPECT_EQ(records[0].mode, kLogModeError);
    EXPECT_EQ(records[0].type, kLogTypeError);
}

TEST_F(DynamicLibrary, FailedOpenLeavesNoEntryAndLogsNothing)
{
    test::LogCapture capture;
    const size_t before = GetDynamicLibraryTableSize();
    const String missing("/no/such/folder/libmorix_missing.so");
    EXPECT_EQ(LoadDynamicLibrary(missing, false), nullptr);
    EXPECT_EQ(LoadDynamicLibrary(missing, true), nullptr);
    EXPECT_EQ(GetDynamicLibraryTableSize(), before);
    // Looking up a symbol by path in a library that cannot be opened stays silent, whereas a
    // missing symbol in an open library logs an error.
    EXPECT_EQ(LoadSymbol(missing, String("anything")), nullptr);
    EXPECT_TRUE(capture.Records().empty());
}

TEST_F(DynamicLibrary, GetLoadedFindsOnlyLibrariesTheProcessHas)
{
    // Holds only while the sample is not loaded, so it relies on the previous test's teardown. It
    // also shows that this query does not open the library itself.
    EXPECT_EQ(GetLoadedDynamicLibrary(SamplePath()), nullptr);
    EXPECT_EQ(GetLoadedDynamicLibrary(String("/no/such/libmorix_other.so")), nullptr);
    void* handle = LoadDynamicLibrary(SamplePath(), false);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(GetLoadedDynamicLibrary(SamplePath()), handle);
}

TEST_F(DynamicLibrary, UnloadByHandleOrNameForgetsTheEntry)
{
    const size_t before = GetDynamicLibraryTableSize();
    void* handle = LoadDynamicLibrary(SamplePath(), false);
    ASSERT_NE(handle, nullptr);
    UnloadDynamicLibrary(handle);
    EXPECT_EQ(GetDynamicLibraryTableSize(), before);
    // The library is closed: the process no longer has it.
    EXPECT_EQ(GetLoadedDynamicLibrary(SamplePath()), nullptr);

    ASSERT_NE(LoadDynamicLibrary(SamplePath(), false), nullptr);
    UnloadDynamicLibrary(SamplePath());
    EXPECT_EQ(GetDynamicLibraryTableSize(), before);

    // The address of a local is a pointer no load ever returned; unloading it, or a name never
    // loaded, must leave the table as it was.
    int notAHandle = 0;
    UnloadDynamicLibrary(static_cast<void*>(&notAHandle));
    UnloadDynamicLibrary(String("never/loaded.so"));
    EXPECT_EQ(GetDynamicLibraryTableSize(), before);
}

TEST_F(DynamicLibrary, GlobalFlagMakesSymbolsVisibleToTheProcess)
{
    ASSERT_NE(LoadDynamicLibrary(SamplePath(), true), nullptr);
    // RTLD_DEFAULT searches the process's global scope, which a library opened with dlopen joins
    // only when opened as global.
    EXPECT_NE(dlsym(RTLD_DEFAULT, "morix_sample_add"), nullptr);
}

TEST_F(DynamicLibrary, LoadFunctionsStopsAtTheFirstMissingSymbol)
{
    void* add = nullptr;
    // The values 1 and 2 are markers that are never dereferenced: being non-null, they tell a
    // variable that was set to null from one that was not written.
    void* missing = reinterpret_cast<void*>(uintptr_t(1));
    void* untouched = reinterpret_cast<void*>(uintptr_t(2));
    const DynamicLibraryFunction functions[] = {
        {"morix_sample_add", &add},
        {"morix_sample_missing", &missing},
        {"morix_sample_next", &untouched},
        {nullptr, nullptr},
    };
    test::LogCapture capture;
    // Entries are handled in order: add is filled, missing is set to null and ends the run with
    // one error, and untouched keeps its 2.
    EXPECT_FALSE(LoadDynamicLibraryFunctions(SamplePath(), functions));
    EXPECT_NE(add, nullptr);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(untouched, reinterpret_cast<void*>(uintptr_t(2)));
    EXPECT_EQ(capture.Records().size(), 1u);

    void* next = nullptr;
    const DynamicLibraryFunction complete[] = {{"morix_sample_add", &add}, {"morix_sample_next", &next}, {nullptr, nullptr}};
    EXPECT_TRUE(LoadDynamicLibraryFunctions(SamplePath(), complete));
    EXPECT_NE(next, nullptr);
}

TEST_F(DynamicLibrary, LoadFunctionsFromAMissingLibraryNullsTheFirstVariable)
{
    // Starts non-null so that the null expected below must have been written by the call, even
    // though no symbol could be looked up.
    void* first = reinterpret_cast<void*>(uintptr_t(1));
    const DynamicLibraryFunction functions[] = {{"f", &first}, {nullptr, nullptr}};
    EXPECT_FALSE(LoadDynamicLibraryFunctions(String("/no/such/lib.so"), functions));
    EXPECT_EQ(first, nullptr);
}

TEST(DynamicLibraryNames, AppendSharedLibraryExtensionAlwaysAppends)
{
    // An extension already present is not recognised, so "lib.so" becomes "lib.so.so".
    const char* cases[][2] = {{"libmono", "libmono.so"}, {"lib.so", "lib.so.so"}, {"", ".so"}, {"a.dll", "a.dll.so"}};
    for (const auto& c : cases)
        EXPECT_STREQ(AppendSharedLibraryExtension(String(c[0])).c_str(), c[1]);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
