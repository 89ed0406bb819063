#pragma once
// Tests that count on the registries' numbering from start-up (the next keyword gets 33, the
// next tag 28) or fill them up: the keyword and tag registries are made anew for the test and
// again after it, and the once-only log messages are forgotten.

#include <gtest/gtest.h>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"

namespace morix::test
{
inline void RecreateShaderRegistries()
{
    CleanupShaderTags();
    CleanupShaderKeywords();
    InitShaderKeywords();
    InitShaderTags();
    ClearLogMessageOnceSet();
}

class FreshShaderRegistriesTest : public testing::Test
{
protected:
    void SetUp() override { RecreateShaderRegistries(); }
    void TearDown() override { RecreateShaderRegistries(); }
};
} // namespace morix::test
