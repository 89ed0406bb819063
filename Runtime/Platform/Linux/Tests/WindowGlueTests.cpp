#include "Runtime/Platform/Linux/WindowGlue.h"

#include <gtest/gtest.h>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr WindowGlue kTakesAnyWindow = {};

// A kind's record stays until it is emptied; the null device's own record comes back when its
// slot is emptied, and kinds outside the slots have none.
TEST(WindowGlue, RecordsByKind)
{
    EXPECT_EQ(GetWindowGlue(GfxDeviceRenderer::OpenGLES3x), nullptr);
    RegisterWindowGlue(GfxDeviceRenderer::OpenGLES3x, &kTakesAnyWindow);
    EXPECT_EQ(GetWindowGlue(GfxDeviceRenderer::OpenGLES3x), &kTakesAnyWindow);
    RegisterWindowGlue(GfxDeviceRenderer::OpenGLES3x, nullptr);
    EXPECT_EQ(GetWindowGlue(GfxDeviceRenderer::OpenGLES3x), nullptr);

    const WindowGlue* null = GetWindowGlue(GfxDeviceRenderer::Null);
    ASSERT_NE(null, nullptr);
    EXPECT_TRUE(null->drawsNowhere);
    RegisterWindowGlue(GfxDeviceRenderer::Null, &kTakesAnyWindow);
    RegisterWindowGlue(GfxDeviceRenderer::Null, nullptr);
    EXPECT_EQ(GetWindowGlue(GfxDeviceRenderer::Null), null);

    RegisterWindowGlue(GfxDeviceRenderer::None, &kTakesAnyWindow);
    EXPECT_EQ(GetWindowGlue(GfxDeviceRenderer::None), nullptr);
    EXPECT_EQ(GetWindowGlue(static_cast<GfxDeviceRenderer>(24)), nullptr);
}

int s_Prepared = 0;
bool s_PreparedStereo = false;
void CountPreparation(bool stereo)
{
    ++s_Prepared;
    s_PreparedStereo = stereo;
}

// Before a device exists every record prepares the window; with one, only its kind's.
TEST(WindowGlue, WindowAttributesOfTheKindOrOfAllBeforeADevice)
{
    WindowGlue preparing;
    preparing.PrepareWindowAttributes = &CountPreparation;
    RegisterWindowGlue(GfxDeviceRenderer::OpenGLES20, &preparing);
    RegisterWindowGlue(GfxDeviceRenderer::OpenGLES3x, &preparing);
    s_Prepared = 0;
    PrepareWindowAttributesFor(GfxDeviceRenderer::None, true);
    EXPECT_EQ(s_Prepared, 2);
    EXPECT_TRUE(s_PreparedStereo);
    PrepareWindowAttributesFor(GfxDeviceRenderer::OpenGLES20, false);
    EXPECT_EQ(s_Prepared, 3);
    EXPECT_FALSE(s_PreparedStereo);
    PrepareWindowAttributesFor(GfxDeviceRenderer::Null, true);
    EXPECT_EQ(s_Prepared, 3);
    RegisterWindowGlue(GfxDeviceRenderer::OpenGLES20, nullptr);
    RegisterWindowGlue(GfxDeviceRenderer::OpenGLES3x, nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
