/*
 * Two thin wrappers turn a script's arguments and results into what ScreenCapture takes and
 * returns, and leave the capturing to it. The name table and the function table come from one
 * macro list, so an entry has the same index in both. A new call is added to that list, and the
 * registration passes the two tables on together.
 */
#include "Modules/ScreenCapture/ScreenCaptureBindings.h"

#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/ScreenCapture/ScreenCapture.h"

namespace morix
{
namespace
{
// clang-format off
#define MORIX_SCREEN_CAPTURE_CALLS(CALL) \
    CALL("ScreenCapture", CaptureScreenshot, ScreenCapture_CaptureScreenshot) \
    CALL("ScreenCapture", CaptureScreenshotAsTexture, ScreenCapture_CaptureScreenshotAsTexture)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kScreenCapture, MORIX_SCREEN_CAPTURE_CALLS)
} // namespace

void ScreenCapture_CaptureScreenshot(MonoString* filename, int32_t superSize)
{
    ScreenCapture::RequestScreenshot(ConvertManagedStringArgument(filename), superSize);
}

MonoObject* ScreenCapture_CaptureScreenshotAsTexture(int32_t superSize)
{
    return GetOrCreateManagedObject(ScreenCapture::CaptureScreenshotAsTexture(superSize));
}

void RegisterScreenCaptureBindings() { RegisterInternalCallTable(kScreenCaptureNames, kScreenCaptureFunctions); }
} // namespace morix
