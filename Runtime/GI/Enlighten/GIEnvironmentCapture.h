#pragma once
// The environment the solver lights the scene with: a cube of n x n linear RGBA float texels a
// face, faces +X, -X, +Y, -Y, +Z, -Z one after another, each row by row as read back (6 x n x n
// x 16 bytes, the caller's buffer). Made from the ambient settings: the skybox material drawn
// into the faces (the ambient probe's capture, scaled by the ambient intensity), the trilight
// colours as faces (equator around, sky above, ground below), or the flat sky colour.
//
// Threads: main thread (the skybox capture drives the device and reads back synchronously).

#include <cstdint>

#include "Foundation/Math/Color.h"

namespace morix
{
class ImageBuffer;
class Material;

// False when the skybox could not be captured (no frame the device can render in, no target);
// the output is then left as it was.
bool RenderGIEnvironment(int32_t size, float* output);
bool CaptureSkyboxCube(Material* skybox, int32_t size, float* output, float intensity);
// Every texel the colour's red, green and blue taken to linear, its alpha as it is.
void FillEnvironmentColor(const ColorRGBA& colour, int32_t size, float* output);
// One read-back face (ARGBFloat or ARGB32, n x n) into face faceIndex of an output of n x n
// faces: each channel GammaToLinear(v x scale) with linear input, else
// GammaToLinear(LinearToGamma(v) x scale) (the scale works on gamma values); alpha 1. False,
// writing nothing, for another format, a face that is not square or an index outside 0 to 5.
bool ConvertEnvironmentFace(const ImageBuffer& face, int32_t faceIndex, float* output, bool linearInput, float scale);
} // namespace morix
