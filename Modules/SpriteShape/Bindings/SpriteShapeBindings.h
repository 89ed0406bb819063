#pragma once
// The module's one internal call, "MorixEngine.Experimental.M2D.SpriteShapeUtility::
// Generate_Injected": the shape parameters by reference (matrix, fill texture, then the numbers
// at 72 to 99), points and metadata read in place, angle ranges copied, sprites and corners as
// instance IDs. Argument errors throw an ArgumentException after every temporary is released;
// the mesh is then unchanged. Returns the builder index of every sub-mesh written.
//
// Main thread, as every internal call.

namespace morix
{
void RegisterSpriteShapeBindings();
} // namespace morix
