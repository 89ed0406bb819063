#pragma once
// The GPU side of frame conversion: one material on the built-in "Hidden/VideoDecode", the table
// of its conversion passes, the blits that run a pass from one, two or three source textures
// into a render texture, and the textured-quad draw through "Composite_RGBA_TO_RGBA".
//
// The table has 13 entries {pass index in the shader's first sub-shader, material}; entries 0
// to 6 are found by name (ASCII case ignored) on the first GetVideoDecodePass, in this order:
//     "YCbCr_TO_RGB1", "YCbCrA_TO_RGBAFull", "YCbCrA_TO_RGBA", "Flip_RGBA_To_RGBA",
//     "Flip_RGBASplit_To_RGBA", "Flip_SemiPlanarYCbCr_To_RGB1", "Flip_SemiPlanarYCbCrA_To_RGBA";
// entries 7 to 12 are always {-1, null}. A missing pass logs once, at that build, and leaves its
// entry {-1, null}: blits through it answer false.
//
// A blit sets the extra textures first (even through an unusable entry), then "_AlphaParam" = 1
// and "_RightEyeUVOffset" = 0, discards the destination's contents and runs the pass with the
// active render target put back afterwards.
//
// VideoDecodeInitComposite registers VideoDecodeResetExtraPasses once on the engine's
// graphics-device events (a device event may come with a new device: the table is built again
// when it was cleaned up). VideoDecodeCleanup (registered by the video manager for shutdown)
// deletes the material, empties the table and unregisters it.
//
// Main thread (or the thread that drives the graphics device).

#include <cstdint>

#include "Foundation/Math/Vector2.h"

namespace morix
{
class Material;
class RenderTexture;
class Texture;

struct VideoDecodePass
{
    int32_t pass = -1;
    Material* material = nullptr;
};

inline constexpr int32_t kVideoDecodePassTableSize = 13;
// The entry the frame queue converts planes with alpha through, and the one without.
inline constexpr int32_t kVideoDecodePlanesWithAlpha = 1;
inline constexpr int32_t kVideoDecodePlanesOpaque = 0;

// The entry (the table built on the first call); {-1, null} outside 0..12.
VideoDecodePass GetVideoDecodePass(int32_t entry);
// Whether entry 0 has a material: planar outputs report their conversion error without it.
bool HasVideoDecodeMaterial();

bool VideoDecodeBlit(int32_t entry, Texture* source, RenderTexture* destination, const Vector2f& scale, const Vector2f& offset);
// "_SecondTex" = second; scale (1, 1), offset (0, 0).
bool VideoDecodeBlit2(int32_t entry, Texture* source, Texture* second, RenderTexture* destination);
bool VideoDecodeBlit2Scaled(int32_t entry, Texture* source, Texture* second, RenderTexture* destination, const Vector2f& scale,
                            const Vector2f& offset);
// "_SecondTex" = second and, for entries 0 to 2, "_ThirdTex" = third.
bool VideoDecodeBlitPlanes(int32_t entry, Texture* source, Texture* second, Texture* third, RenderTexture* destination);

void VideoDecodeInitComposite();
// The texture as a quad with corners (x0, y0), (x0, y1), (x1, y1), (x1, y0) at depth z, colour
// white, in the caller's matrices. Stereo layout 1 (side by side) samples the left half and
// gives the right eye the offset (half width, 0); 2 (over and under) the upper half, offset
// (0, -half height). Without a composite pass nothing is drawn.
void VideoDecodeDrawComposite(Texture* texture, int32_t stereoLayout, float x0, float y0, float x1, float y1, float z, float s0, float t0,
                              float s1, float t1, float alpha);
// The device-event callback: builds the table when needed and clears entries 7 and 8.
void VideoDecodeResetExtraPasses(int32_t event);
void VideoDecodeCleanup();

} // namespace morix
