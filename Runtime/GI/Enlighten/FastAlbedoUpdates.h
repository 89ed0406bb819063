#pragma once
// The fast path for a changed emission colour: without rendering anything, one renderer's
// material is declared to have a dynamic emissive colour in its system's dynamic material
// workspace, given the colour (in linear space), and the system's emissive buffer is rebuilt
// from the extracted emissive texture, over which the kit lays the dynamic colour. The albedo
// buffer and the extracted textures are left as they are. The caller then queues the system for
// the hand-over to the solver.
//
// Threads: main thread.

#include "Foundation/Math/Color.h"

namespace morix
{
struct Hash128;
class RadiosityData;

// The gamma-space channel in linear space, as the GI takes colours: c / 12.92 up to 0.04045,
// ((c + 0.055) / 1.055)^2.4 below 1, 1 at 1, c^2.2 above. Single precision.
float GIGammaToLinear(float channel);
ColorRGBA GIGammaToLinear(const ColorRGBA& colour);

// False when the data, its material data, workspace, emissive texture or buffer is missing, or
// a kit call fails (both material calls are made all the same).
bool SetSystemMaterialEmissiveColour(const Hash128& rendererInstanceHash, RadiosityData* data, const ColorRGBA& colour);
} // namespace morix
