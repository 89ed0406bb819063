#pragma once
// The "Cloth" module: Cloth (class 183), the cloth scene every Cloth simulates in, and the cloth
// interface the 3D physics module and the skinned renderers reach it through.
//
// Each rendered frame: frame slot 77 (ScheduleClothSimulation) collects the skinned renderers
// that carry a cloth and schedules one job, which skins them, turns the skinned vertices into
// constraints, steps the cloth scene and reads the particles back into the renderers' CPU
// vertex arrays; slot 94 (FinishClothSimulation) waits for the job and lets the renderers upload.
// Nothing of this runs while frame rendering is off or the graphics device is not valid.
//
// RegisterClothModule (from the player's module list) adds three callbacks: the interface at
// engine initialisation, the 58 internal calls of Cloth with the bindings, the interface's
// removal at clean-up. The physics start-up registers cloth with the SDK and takes the frame
// slots through the interface.
//
// Threads: main thread, except where noted.

#include <cstddef>

#include "Modules/Cloth/ClothScene.h"

namespace morix
{
void RegisterClothModule();
void CreateClothInterface();
void DestroyClothInterface();
// The Cloth internal calls; the names in registration order.
void RegisterClothBindings();
const char* const* GetClothBindingNames(size_t& count);

// Waits for the job, then lets the renderers upload and empties the list.
void FinishClothJob();
void ScheduleClothSimulation();
void FinishClothSimulation();
} // namespace morix
