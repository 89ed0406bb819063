#pragma once
// What grab passes ask of the camera: the current camera, what its target looks like and the
// rectangle a render loop grabs; with the pooled-texture side the graphics assets provide. The
// camera services install the record at the rendering layer's start and remove it at its
// clean-up.
//
// Main thread only.

namespace morix
{
struct GrabPassHooks;

// The record the camera services install.
const GrabPassHooks& GetCameraGrabPassHooks();
} // namespace morix
