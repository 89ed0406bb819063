/*
 * Fills a cube of float RGBA texels with the environment light that the render settings describe.
 * RenderGIEnvironment picks the source: a captured skybox, three colours spread over the faces, or
 * one flat colour. Captured and three-colour faces go through ConvertEnvironmentFace, while the
 * flat colour is written directly. The caller provides room for 6 x size x size x 4 floats, with
 * the faces one after another.
 */
#include "Runtime/GI/Enlighten/GIEnvironmentCapture.h"

#include "Foundation/Math/ColorSpace.h"
#include "Runtime/GI/Enlighten/GIChangeHashes.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/Rendering/BuiltinLoop/AmbientProbeProjection.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"

namespace morix
{
namespace
{
// Carries the capture's parameters through the callback's user pointer. It lives on the stack of
// CaptureSkyboxCube, so the callback may use it only until that call returns.
struct CubeCapture
{
    int32_t size;
    float* output;
    float intensity;
};

void ConvertCapturedFace(int32_t face, const void* texels, int32_t readbackFormat, bool linearInput, void* user)
{
    const CubeCapture& capture = *static_cast<const CubeCapture*>(user);
    const TextureFormat format = readbackFormat == kAmbientReadbackFloats ? kTexFormatARGBFloat : kTexFormatARGB32;
    const int32_t texelBytes = readbackFormat == kAmbientReadbackFloats ? 16 : 4;
    ImageBuffer image;
    // Rows are taken as tightly packed: at size 64 a row is 1024 bytes for floats and 256
    // otherwise. The const_cast only satisfies InitView, as the conversion just reads the texels.
    image.InitView(capture.size, capture.size, capture.size * texelBytes, format, const_cast<void*>(texels));
    ConvertEnvironmentFace(image, face, capture.output, linearInput, capture.intensity);
}
} // namespace

// Colour channels go from gamma to linear and alpha is copied as it is. Size 64 gives 24576
// texels; a size of 0 or less writes nothing.
void FillEnvironmentColor(const ColorRGBA& colour, int32_t size, float* output)
{
    const float texel[4] = {GammaToLinearSpace(colour.r), GammaToLinearSpace(colour.g), GammaToLinearSpace(colour.b), colour.a};
    const size_t count = size > 0 ? size_t(6) * size_t(size) * size_t(size) : 0;
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c)
            output[i * 4 + size_t(c)] = texel[c];
}

bool ConvertEnvironmentFace(const ImageBuffer& face, int32_t faceIndex, float* output, bool linearInput, float scale)
{
    const TextureFormat format = face.GetFormat();
    const int32_t size = face.GetWidth();
    // Rejected input returns before the first write, so the output is untouched.
    if ((format != kTexFormatARGBFloat && format != kTexFormatARGB32) || size <= 0 || face.GetHeight() != size || faceIndex < 0 ||
        faceIndex > 5 || !face.IsValid())
        return false;
    // Each face has its own slot, so faces can arrive in any order. At size 64, face 2 starts at
    // float 32768.
    float* out = output + size_t(faceIndex) * size_t(size) * size_t(size) * 4;
    for (int32_t y = 0; y < size; ++y)
    {
        const uint8_t* row = face.GetRow(y);
        for (int32_t x = 0; x < size; ++x, out += 4)
        {
            float rgb[3];
            if (format == kTexFormatARGBFloat)
            {
                // Alpha comes first in both formats, so colour starts at index 1.
                const float* argb = reinterpret_cast<const float*>(row) + size_t(x) * 4;
                rgb[0] = argb[1], rgb[1] = argb[2], rgb[2] = argb[3];
            }
            else
            {
                const uint8_t* argb = row + size_t(x) * 4;
                rgb[0] = argb[1] / 255.0f, rgb[1] = argb[2] / 255.0f, rgb[2] = argb[3] / 255.0f;
            }
            // The scale is applied to gamma values in both cases. With linearInput set the texel
            // is scaled as it stands and then converted; otherwise it is first brought to gamma,
            // so a scale of 1 gives back about the same value.
            for (int c = 0; c < 3; ++c)
                out[c] = linearInput ? GammaToLinearSpace(rgb[c] * scale) : GammaToLinearSpace(LinearToGammaSpace(rgb[c]) * scale);
            out[3] = 1.0f;
        }
    }
    return true;
}

bool CaptureSkyboxCube(Material* skybox, int32_t size, float* output, float intensity)
{
    if (skybox == nullptr || size <= 0 || output == nullptr)
        return false;
    SkyboxCaptureSetup setup;
    setup.size = size;
    setup.sunDirection = GetGISunDirection();
    setup.flipTopFirstRows = true;
    CubeCapture capture{size, output, intensity};
    return CaptureSkyboxFaces(*skybox, setup, &ConvertCapturedFace, &capture);
}

bool RenderGIEnvironment(int32_t size, float* output)
{
    const RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr || size <= 0 || output == nullptr)
        return false;
    const AmbientMode mode = settings->GetAmbientMode();
    // Only this path uses the ambient intensity. Without a skybox material, control falls through
    // to the flat fill at the end.
    if (mode == kAmbientModeSkybox)
        if (Material* skybox = settings->GetSkyboxMaterial())
            return CaptureSkyboxCube(skybox, size, output, settings->GetAmbientIntensity());
    if (mode == kAmbientModeTrilight)
    {
        // Around, around, above, below, around, around: +X, -X, +Y, -Y, +Z, -Z.
        const ColorRGBA* faces[6] = {&settings->GetAmbientEquatorColor(), &settings->GetAmbientEquatorColor(), &settings->GetAmbientSkyColor(),
                                     &settings->GetAmbientGroundColor(),  &settings->GetAmbientEquatorColor(), &settings->GetAmbientEquatorColor()};
        ImageBuffer image;
        image.Allocate(size, size, kTexFormatARGB32);
        for (int32_t face = 0; face < 6; ++face)
        {
            // The colour passes through 8 bits per channel here, so it is coarser than in the flat
            // fill. The image is cleared anew for each face, so one allocation serves all six.
            image.Clear(ColorRGBA32(*faces[face]), kClearChannelsColor | kClearChannelsAlpha);
            ConvertEnvironmentFace(image, face, output, true, 1.0f);
        }
        image.Free();
        return true;
    }
    // Flat, or a skybox mode without a sky to draw: the intensity plays no part here.
    FillEnvironmentColor(settings->GetAmbientSkyColor(), size, output);
    return true;
}
} // namespace morix
