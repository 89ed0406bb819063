#pragma once
// "Hidden/VideoDecode", the shader the video output converts decoded frames with and draws
// finished frames through: one sub-shader of eight passes, in this order and under these names
// (the decode material finds them by name):
//     0 "YCbCr_TO_RGB1"                 Y in "_MainTex", Cb in "_SecondTex", Cr in "_ThirdTex"; alpha 1
//     1 "YCbCrA_TO_RGBAFull"            the same planes, each twice the colour's width: the alpha
//                                       samples of a row follow its luma samples (the frame
//                                       queue's layout)
//     2 "YCbCrA_TO_RGBA"                alpha beside the luma as in 1, chroma planes of the colour's width
//     3 "Flip_RGBA_To_RGBA"             an RGBA frame, upside down
//     4 "Flip_RGBASplit_To_RGBA"        an RGBA frame twice as wide, its right half the alpha (red), upside down
//     5 "Flip_SemiPlanarYCbCr_To_RGB1"  Y in "_MainTex", Cb and Cr interleaved (red, green) in "_SecondTex", upside down
//     6 "Flip_SemiPlanarYCbCrA_To_RGBA" the same with the alpha beside the luma, upside down
//     7 "Composite_RGBA_TO_RGBA"        "_MainTex" as it is, alpha-blended over the target
// Plane textures hold one value a texel in alpha (the single-channel alpha format). The colour
// matrix is the CPU converter's BT.601 limited range in its own fixed point:
//     R = c(298 Y + 409 Cr - 56992), G = c(298 Y - 100 Cb - 208 Cr + 34784), B = c(298 Y + 516 Cb - 70688),
// c(x) = floor(x / 256) clamped to 0..255, on the 8-bit codes, so GPU and CPU frames agree. Pixel
// (x, y) takes chroma texel (x / 2, y / 2): the texels are fetched by index where the language
// has it (GLSL 1.50, ES 3.00); ES 1.00 samples at the pixel's normalised coordinate, which picks
// the same texel for even sizes. Every pass multiplies its alpha by "_AlphaParam";
// "_RightEyeUVOffset" is declared for the stereo composite (the right eye's shift).
// The blit quad's vertex stage; one GLSL text per OpenGL family (core 3.2, ES 3.0, ES 2.0).
//
// Threads: any (pure text and asset building).

#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
inline constexpr const char* kVideoDecodeShaderName = "Hidden/VideoDecode";
inline constexpr int32_t kVideoDecodeShaderPassCount = 8;

// The name of pass `pass` (0 to 7); empty for any other index.
const char* GetVideoDecodeShaderPassName(int32_t pass);

// The program text of pass `pass` for one OpenGL device (OpenGLCore, OpenGLES3x, OpenGLES20);
// empty for any other device or index.
std::string GetVideoDecodeProgramText(int32_t pass, GfxDeviceRenderer renderer);

// The same pass's text after the family prelude (what the Vulkan family compiles).
std::string GetVideoDecodeProgramBody(int32_t pass);

ShaderAssetDesc MakeVideoDecodeShaderAsset();
} // namespace morix
