#pragma once
// The rendering layer's start-up (see Foundation/Startup/LayerUsers.h): the graphics
// assets, then the window layer, then the lights' listeners to the settings, the forward
// lighting's inputs (BuiltinLoop/ForwardLightingInputs.h), the cameras' services
// (Camera/CameraServices.h), the records through which lower floors reach the floors above them
// (the renderable scene's occlusion source, the projector nodes, the lights' flare entries and
// the cameras' overlays), the cursor's texture record, instancing and the texture playables'
// drawing (Playables/TexturePlayableDrawing.h). Its clean-up releases them in reverse.
//
// Main thread only.

namespace morix
{
void InitializeRenderingLayer(int argc, const char* const* argv);
void CleanupRenderingLayer();
} // namespace morix
