/*
 * Checks how a plug-in name becomes a path and an open library, first by calling the finder
 * directly, then through the preload callback of the installed loader record. One name has a
 * library that opens, another a file that does not, a third no file. Failed opens are read back
 * from captured log records.
 */
#include "Runtime/Mono/Runtime/NativePluginLoader.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "Foundation/Strings/String.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
TEST(NativePluginLoader, FoundPluginsAreOpenedAndCached)
{
    void* library = nullptr;
    const char* path = FindAndLoadPlugin("MorixPluginProbe", &library);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), test::BuiltDataFolder() + "/Plugins/x86_64/libMorixPluginProbe.so");
    ASSERT_NE(library, nullptr);
    EXPECT_NE(dlsym(library, "morix_plugin_probe_value"), nullptr);
    dlclose(library);
    // Both sides are character pointers, so this compares addresses, not spelling, and the path
    // has to outlive the dlclose.
    EXPECT_EQ(FindNativePlugin("MorixPluginProbe"), path) << "the cached text";

    // No file: the name comes back for the system loader, as a text of the cache.
    const std::string name = "NoSuchPlugin";
    const char* unchanged = FindAndLoadPlugin(name.c_str(), &library);
    EXPECT_EQ(std::string(unchanged), name);
    EXPECT_NE(unchanged, name.c_str());
    // The variable still held the closed handle, so null proves the finder overwrites it on
    // failure.
    EXPECT_EQ(library, nullptr);
}

TEST(NativePluginLoader, FileThatDoesNotOpenIsReported)
{
    test::LogCapture capture;
    // A non-null start value, so the null check below cannot pass by default.
    void* library = reinterpret_cast<void*>(1);
    const char* path = FindAndLoadPlugin("NotALibrary", &library);
    EXPECT_EQ(library, nullptr);
    EXPECT_EQ(std::string(path), test::BuiltDataFolder() + "/Plugins/x86_64/libNotALibrary.so");
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].type, kLogTypeWarning);
    // rfind from position 0 tests the prefix only, as the loader's error text after it varies.
    EXPECT_EQ(capture.Records()[0].message.rfind("Plugins: Couldn't open " + std::string(path) + ", error: ", 0), 0u);
}

// The build settings' plug-in preloads come to this finder through the record the layer's
// start-up installed; a preloaded plug-in stays open.
TEST(NativePluginLoader, BuildSettingsPreloadsOpenPluginsThroughTheFinder)
{
    const NativePluginLoader* loader = GetNativePluginLoader();
    ASSERT_NE(loader, nullptr);
    test::LogCapture capture;
    loader->preloadPlugin(String("NotALibrary"));
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].message.rfind("Plugins: Couldn't open ", 0), 0u);

    loader->preloadPlugin(String("MorixPluginProbe"));
    // RTLD_NOLOAD returns a handle only if the library is already resident; the dlclose below
    // drops just this extra reference.
    void* library = dlopen(FindNativePlugin("MorixPluginProbe"), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << "the preloaded plug-in is open";
    dlclose(library);
}
} // namespace morix
