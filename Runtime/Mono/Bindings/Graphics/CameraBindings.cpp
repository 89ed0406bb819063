// The internal calls of "MorixEngine.Camera" built so far: rendering the scene around the
// camera into a cube texture. A null or dead texture logs "Cubemap must not be null" and
// answers false before the camera is looked at; a null or dead `this` throws
// NullReferenceException without a message. Main thread.

#include <cstdint>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Rendering/Camera/Camera.h"

namespace morix
{
namespace
{
bool RenderToCubemapOf(MonoObject* self, Texture* texture, int32_t faceMask)
{
    if (texture == nullptr)
    {
        MORIX_LOG_ERROR("%s", "Cubemap must not be null");
        return false;
    }
    return NativeThisOrThrow<Camera>(self).RenderToCubemap(texture, static_cast<uint32_t>(faceMask));
}

bool Camera_Internal_RenderToCubemapRT(MonoObject* self, MonoObject* texture, int32_t faceMask)
{
    return RenderToCubemapOf(self, NativeOfManaged<RenderTexture>(texture), faceMask);
}

bool Camera_Internal_RenderToCubemapTexture(MonoObject* self, MonoObject* cubemap, int32_t faceMask)
{
    return RenderToCubemapOf(self, NativeOfManaged<Cubemap>(cubemap), faceMask);
}

// clang-format off
#define MORIX_CAMERA_CALLS(CALL) \
    CALL("Camera", Internal_RenderToCubemapRT, Camera_Internal_RenderToCubemapRT) \
    CALL("Camera", Internal_RenderToCubemapTexture, Camera_Internal_RenderToCubemapTexture)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kCamera, MORIX_CAMERA_CALLS)
} // namespace

void RegisterCameraBindings() { RegisterInternalCallTable(kCameraNames, kCameraFunctions); }
} // namespace morix
