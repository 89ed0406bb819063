#pragma once
// Command buffers at camera and light events. The cameras and the lights keep the lists
// (Camera::AddCommandBuffer, LightRenderData::AddCommandBuffer) and reach the buffers through
// the records given here; the shadow passes run a light's events through RunLightCommandBuffers.
// Each run has the graphics queue and the device state restored; its temporaries go back to the
// pool once at the end of the camera's render (the visible lights' buffers, then the camera's). The scripting layer, through which buffers reach cameras and lights,
// installs the records and the function (SetCameraCommandBufferHooks, SetLightCommandBufferHooks,
// SetShadowLightEventFunction) when it registers the command-buffer bindings.
//
// Threads: main thread.

#include <cstdint>

namespace morix
{
struct CameraCommandBufferHooks;
struct LightRenderData;
class ShaderPassContext;

struct LightCommandBufferHooks;

const CameraCommandBufferHooks& GetCommandBufferEventHooks();
const LightCommandBufferHooks& GetLightCommandBufferEventHooks();

// Runs, in order, each of the light's buffers at the event whose mask shares a bit with the
// pass mask (events outside 0 to 5 run nothing).
void RunLightCommandBuffers(const LightRenderData& light, int32_t event, int32_t passMask, ShaderPassContext& context);
} // namespace morix
