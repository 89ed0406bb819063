#include <gtest/gtest.h>

#include <dlfcn.h>

#include "Runtime/GfxDevice/Plugins/GraphicsPluginInterface.h"
#include "Runtime/GfxDevice/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/GfxDevice/Plugins/RenderingExtensionPlugins.h"
#include "Runtime/GfxDevice/Plugins/RenderingExtensionRegistry.h"
#include "Runtime/GfxDevice/Plugins/ShaderCompilerExtensionPlugins.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywordSet.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/Mono/Runtime/NativePluginLoader.h"
#include "Runtime/Mono/Runtime/NativePluginRegistry.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One of the probe libraries loaded through the plug-in finder and RegisterNativePlugin.
struct InterfaceProbe
{
    explicit InterfaceProbe(const char* name)
    {
        FindAndLoadPlugin(name, &library);
        EXPECT_NE(library, nullptr) << name;
    }
    template<class Result, class... Args>
    Result Call(const char* name, Args... args) const
    {
        void* function = library != nullptr ? dlsym(library, name) : nullptr;
        EXPECT_NE(function, nullptr) << name;
        return function != nullptr ? reinterpret_cast<Result (*)(Args...)>(function)(args...) : Result();
    }
    void* library = nullptr;
};

// In its load entry the probe found the graphics interface, registered its own identifier
// twice (the first pointer stays) and a null one (which blocks a later one), allocated two
// runs of four event codes and added its device handler twice, removing one.
TEST(NativePluginExtensions, ThePluginUsesTheRegistryFromItsLoadEntry)
{
    const InterfaceProbe probe("MorixInterfaceProbe");
    EXPECT_EQ(probe.Call<const void*>("morix_interface_probe_graphics"), &GetGraphicsPluginInterfaceTable());
    EXPECT_EQ(PluginInterfaceRegistry::FindByHalves(0xABC, 1), probe.Call<const void*>("morix_interface_probe_value", 0));
    EXPECT_TRUE(PluginInterfaceRegistry::Contains(0xABC, 2));
    EXPECT_EQ(PluginInterfaceRegistry::FindByHalves(0xABC, 2), nullptr);
    EXPECT_EQ(probe.Call<uint32_t>("morix_interface_probe_code", 0), 13u);
    EXPECT_EQ(probe.Call<uint32_t>("morix_interface_probe_code", 1), 17u);

    // Its one remaining handler reads the kind each initialisation announces.
    const int before = probe.Call<int>("morix_interface_probe_kind_count");
    PluginsSetGraphicsDevice(nullptr, GfxDeviceRenderer::OpenGLCore, kPluginDeviceInitialize);
    PluginsSetGraphicsDevice(nullptr, GfxDeviceRenderer::OpenGLCore, kPluginDeviceShutdown);
    PluginsSetGraphicsDevice(nullptr, GfxDeviceRenderer::Null, kPluginDeviceInitialize);
    ASSERT_EQ(probe.Call<int>("morix_interface_probe_kind_count"), before + 2);
    EXPECT_EQ(probe.Call<int32_t>("morix_interface_probe_kind", before), 17);
    EXPECT_EQ(probe.Call<int32_t>("morix_interface_probe_kind", before + 1), 4);
}

// Both probes are rendering extensions; only the first reserves a keyword, so only it is a
// shader-compiler extension and receives more than its configuration event.
TEST(NativePluginExtensions, LoadedPluginsAnswerQueriesAndReserveKeywords)
{
    const size_t renderingBefore = GetRenderingExtensionCount();
    const size_t compilerBefore = GetShaderCompilerExtensionCount();
    const InterfaceProbe first("MorixInterfaceProbe");
    const InterfaceProbe masks("MorixInterfaceProbeMasks");
    EXPECT_LE(GetRenderingExtensionCount(), renderingBefore + 2);
    EXPECT_GE(GetRenderingExtensionCount(), 2u);
    EXPECT_GE(GetShaderCompilerExtensionCount(), 1u);
    EXPECT_LE(GetShaderCompilerExtensionCount(), compilerBefore + 1);

    first.Call<void>("morix_interface_probe_set_answer", 0u);
    masks.Call<void>("morix_interface_probe_set_answer", 1u);
    EXPECT_EQ(QueryRenderingExtensions(kRenderingExtQueryStereoTargetRect, kRenderingExtQueryModeOr), 1u);
    masks.Call<void>("morix_interface_probe_set_answer", 0u);
    EXPECT_EQ(QueryRenderingExtensions(kRenderingExtQueryStereoTargetRect, kRenderingExtQueryModeOr), 0u);

    ShaderKeywordSet claimed;
    claimed.Enable(GetOrCreateShaderKeyword("PLUGIN_A"));
    ShaderKeywordSet other;
    other.Enable(GetOrCreateShaderKeyword("NOT_A_PLUGIN_KEYWORD"));
    EXPECT_TRUE(RenderingExtensionRegistry::SharesKeyword(claimed));
    EXPECT_FALSE(RenderingExtensionRegistry::SharesKeyword(other));
    EXPECT_TRUE(RenderingExtensionRegistry::CoversProgramType(3));
    EXPECT_TRUE(RenderingExtensionRegistry::CoversStage(1));
    EXPECT_FALSE(RenderingExtensionRegistry::CoversStage(5)) << "the masks-only plug-in's mask is not counted";

    const int firstEvents = first.Call<int>("morix_interface_probe_compiler_events");
    SendShaderCompilerExtEvent(7, nullptr);
    EXPECT_EQ(first.Call<int>("morix_interface_probe_compiler_events"), firstEvents + 1);
    EXPECT_EQ(masks.Call<int>("morix_interface_probe_compiler_events"), 1) << "its configuration event only";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
