#pragma once
// How canvases reach the screen. Overlay canvases draw after each display's cameras
// (RenderOverlayCanvases: one set-up per display that has one, then every batch under an
// orthographic projection of the display's pixels times the root's local-to-world matrix).
// Camera and world canvases are handed to cameras as one-frame batch renderers
// (CanvasBatchIntermediateRenderer): at the emit step into every camera of a camera list
// (EmitCanvasesToCameras), and for one camera when a script renders it
// (EmitCanvasesForCamera). Each batch renderer sorts by the sorting canvas's layer value and
// order and by its 16-bit draw index, and draws the batch's sub-batches with their property
// sheets from the canvas's shared buffers; a canvas that goes away first leaves its renderers
// drawing nothing.
//
// "morix_GUIZTestMode" (a global float) is the UI shaders' depth test: 4 (less or equal) while
// cameras draw canvases, 8 (always) for overlay canvases.
//
// Threads: main thread; every read of a canvas's batches waits for its job chain first.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class Camera;
struct CanvasBatchOutput;
struct CanvasDrawBatch;

// Whether a sub-batch of the batch has "_UseClipRect" set to a value other than 0.
bool CanvasBatchUsesClipRect(const CanvasBatchOutput& output, const CanvasDrawBatch& batch);

// The 64-bit sorting key of a canvas batch renderer: bits 0-15 the sorting order + 32768, bits
// 16-31 (layer value + 32768) mod 65536, bits 32-43 zero, bits 44-63 set.
uint64_t MakeCanvasBatchSortingKey(int32_t sortingLayerValue, int32_t sortingOrder);

// Camera and world canvases of the root list into each camera of the list (world canvases to
// every one, camera canvases to their own); inactive cameras get none.
void EmitCanvasesToCameras(const dynamic_array<InstanceID>& cameras);
// The same into one camera, inactive or not (a scripted render).
void EmitCanvasesForCamera(Camera* camera);
// The frame's emit step: the off-screen cameras, then the on-screen ones.
void EmitCanvasesToOffscreenCameras();
void EmitCanvasesToOnscreenCameras();

// The display's overlay canvases, in root-list order.
void RenderOverlayCanvases(int displayIndex);
// Clear of stencil, viewport and screen parameters of the display's size, depth test always.
void SetupOverlayRendering(int displayIndex);

// Hands the canvas manager the drawing it installs with the frame (CanvasDrawingHooks): run by the
// module's class registration, before the Canvas class sets the manager up; the clean-up removes
// the record while it is still this one.
void InstallCanvasDrawingHooks();
void RemoveCanvasDrawingHooks();
} // namespace morix
