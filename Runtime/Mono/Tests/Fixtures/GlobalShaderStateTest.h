#pragma once
// The global shader state as the shader binding tests use it: a spy device as the main and the
// calling thread's device (the one built-in names reach), and the global shader pass context,
// made unless there, with its property store emptied before and after each test.

#include <gtest/gtest.h>

#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Mono/Bindings/Graphics/ShaderPropertyArrays.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix::test
{
class GlobalShaderStateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
        if (GetGlobalShaderPassContext() == nullptr)
        {
            CreateGlobalShaderPassContext();
            madeContext = true;
        }
        global = GetGlobalShaderPropertyStore();
        ASSERT_NE(global, nullptr);
        global->Clear(false);
    }
    void TearDown() override
    {
        if (global != nullptr)
            global->Clear(false);
        if (madeContext)
            DestroyGlobalShaderPassContext();
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }

    SpyGfxDevice device;
    ShaderPropertyStore* global = nullptr;
    bool madeContext = false;
};
} // namespace morix::test
