/*
 * Turns a sky material into ambient light by drawing it six times, reading each picture back and
 * summing its texels into 27 probe coefficients. UpdateAmbientProbeFromSkybox goes through
 * ProjectSkyboxAmbientProbe, which zeroes the probe, to CaptureSkyboxFaces, which does the device
 * work and hands each face to a callback. For the ambient probe that callback leads to
 * AccumulateSkyFace, which adds to the probe, so the sum is complete after the sixth face and
 * depends on the starting value. The capture borrows the device: it saves target, matrices,
 * viewport and inversion flags first and restores them after the last face.
 */
#include "Runtime/Rendering/BuiltinLoop/AmbientProbeProjection.h"

#include <cmath>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/SphericalHarmonicsL2.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxDrawing.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"

namespace morix
{
// A face looks along minus its forward: the first entry has forward (-1, 0, 0), so s = t = 0 gives
// (1, 0, 0), which is +X. The last number is the material's pass, not the table index: +X sits at
// index 0 but is drawn with pass 2.
const AmbientProjectionFace kAmbientProjectionFaces[6] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0), 2}, {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0), 3},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0), 4},   {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0), 5},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1), 0},  {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), 1},
};

namespace
{
// The basis with its signs, and the cosine-lobe band factors (over pi) applied after summing.
void EvaluateBasis(float x, float y, float z, float out[9])
{
    // These polynomials hold for unit directions, so the caller normalises first. The signs match
    // those of kBandFactors, which makes each product positive and lets the stored coefficients
    // pair with plain terms such as y, z and x.
    out[0] = 0.2820948f;
    out[1] = -0.4886025f * y;
    out[2] = 0.4886025f * z;
    out[3] = -0.4886025f * x;
    out[4] = 1.0925485f * x * y;
    out[5] = -1.0925485f * y * z;
    out[6] = 0.9461747f * (z * z - 1.0f / 3.0f);
    out[7] = -1.0925485f * x * z;
    out[8] = 0.5462742f * (x * x - y * y);
}
// Each factor is the basis constant times the lobe's band weight over pi: 1, 2/3 and 1/4 for bands
// 0, 1 and 2. For k = 1 that is 0.4886025 * 2/3 = 0.325735, with the basis's sign. Index 6 starts
// from 0.3153916, a third of 0.9461747, because its factor belongs to 3 z z - 1; a quarter of that
// is 0.0788479.
constexpr float kBandFactors[9] = {0.28209478f, -0.32573497f, 0.32573497f, -0.32573497f, 0.2731371f,
                                   -0.2731371f, 0.07884789f,  -0.2731371f, 0.13656855f};

// The sRGB curve up to 1, continued past it with a plain 2.2 power for float texels brighter than
// white: 0.5 gives about 0.214 and 2 gives about 4.59. Negative values take the linear segment, so
// pow gets no negative base.
float GammaToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

// The sun's direction without its colour, as the global light the sky's shader reads:
// procedural skies draw no sun disc.
void SetCaptureSunLight(const Vector3f& sunDirection)
{
    if (ShaderPassContext* global = GetGlobalShaderPassContext())
    {
        global->properties.SetVector(FastPropertyName("_WorldSpaceLightPos0").GetId(),
                                     Vector4f(sunDirection.x, sunDirection.y, sunDirection.z, 0.0f), kShaderPropertyFlagsNone);
        global->properties.SetVector(FastPropertyName("_LightColor0").GetId(), Vector4f(0.0f, 0.0f, 0.0f, 0.0f), kShaderPropertyFlagsNone);
    }
}

// The view looking along a face's direction: its axes as the rows.
Matrix4x4f FaceViewMatrix(const AmbientProjectionFace& face)
{
    // Starting from identity leaves the translation at zero, so the eye stays at the cube's
    // centre. The view looks down its negative third axis, which is why forward points away from
    // the face.
    Matrix4x4f view = Matrix4x4f::identity;
    const Vector3f rows[3] = {face.right, face.up, face.forward};
    for (int row = 0; row < 3; ++row)
    {
        view.Get(row, 0) = rows[row].x;
        view.Get(row, 1) = rows[row].y;
        view.Get(row, 2) = rows[row].z;
    }
    return view;
}
} // namespace

void AccumulateSkyFace(const AmbientProjectionFace& face, const void* texels, int32_t size, int32_t readbackFormat, bool gammaToLinear,
                       SphericalHarmonicsL2& inOut)
{
    if (texels == nullptr || size <= 0 || (readbackFormat != kAmbientReadbackBytes && readbackFormat != kAmbientReadbackFloats))
        return;
    // Kept in double because a 64 x 64 face adds 4096 small products to each coefficient. The
    // layout is nine coefficients of red, then green, then blue, the same as in inOut.sh.
    double accumulated[27] = {};
    double weightSum = 0.0;
    const float n = static_cast<float>(size);
    for (int32_t j = 0; j < size; ++j)
    {
        // Texel centres between -1 and 1: with size 64, row 0 gives 1/64 - 1 = -0.984375 and row
        // 63 gives 127/64 - 1 = 0.984375.
        const float t = (2.0f * static_cast<float>(j) + 1.0f) / n - 1.0f;
        for (int32_t i = 0; i < size; ++i)
        {
            const float s = (2.0f * static_cast<float>(i) + 1.0f) / n - 1.0f;
            const float q = 1.0f + s * s + t * t;
            // A texel's solid angle falls with the cube of its distance from the origin: near the
            // centre q is about 1 and the weight about 4, near a corner q is about 3 and the
            // weight about 0.77. The constant 1 / (n n) of the texel area is left out, since
            // dividing by weightSum cancels it.
            const float weight = 4.0f / (q * std::sqrt(q));
            Vector3f direction = face.right * s + face.up * t - face.forward;
            direction = direction / Magnitude(direction);
            float colour[3];
            const size_t texel = static_cast<size_t>(j) * static_cast<size_t>(size) + static_cast<size_t>(i);
            if (readbackFormat == kAmbientReadbackFloats)
            {
                const float* argb = static_cast<const float*>(texels) + texel * 4;
                colour[0] = argb[1], colour[1] = argb[2], colour[2] = argb[3];
            }
            else
            {
                const uint8_t* argb = static_cast<const uint8_t*>(texels) + texel * 4;
                colour[0] = argb[1] / 255.0f, colour[1] = argb[2] / 255.0f, colour[2] = argb[3] / 255.0f;
            }
            if (gammaToLinear)
            {
                for (float& channel : colour)
                    channel = GammaToLinear(channel);
            }
            float basis[9];
            EvaluateBasis(direction.x, direction.y, direction.z, basis);
            for (int channel = 0; channel < 3; ++channel)
            {
                for (int k = 0; k < 9; ++k)
                    accumulated[channel * 9 + k] += static_cast<double>(weight) * colour[channel] * basis[k];
            }
            weightSum += weight;
        }
    }
    // Gives the face a total weight of 4 pi / 6 whatever its size. A uniform sky of 1 adds
    // 0.2820948 * 0.28209478 * 4 pi / 6 = 1/6 to coefficient 0 per face, so six faces make 1.
    const double scale = (4.0 * M_PI / weightSum) / 6.0;
    for (int channel = 0; channel < 3; ++channel)
    {
        for (int k = 0; k < 9; ++k)
            inOut.sh[channel * 9 + k] += static_cast<float>(accumulated[channel * 9 + k] * kBandFactors[k] * scale);
    }
}

Vector3f GetAmbientProjectionSunDirection()
{
    const RenderSettings* settings = GetRenderSettings();
    if (Object* sun = settings != nullptr ? DereferenceInstanceID(settings->GetSunID()) : nullptr)
    {
        // The type check guards the static_cast, because the ID may resolve to an object that is
        // not a component; such an object leads to the fallback direction, as does a missing sun.
        GameObject* owner =
            sun->IsDerivedFrom(Component::GetStaticTypeRecord()) ? static_cast<Component*>(sun)->GetGameObjectPtr() : nullptr;
        if (Transform* transform = owner != nullptr ? owner->QueryTransform() : nullptr)
            return transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
    }
    return Vector3f(0.0f, 0.0f, -1.0f);
}

// The faceFunction gets the same buffer for each face, overwritten by the next one and freed on
// return, so it must use or copy the texels before it returns.
bool CaptureSkyboxFaces(Material& skybox, const SkyboxCaptureSetup& setup, SkyboxCaptureFaceFunction faceFunction, void* user)
{
    GfxDevice* device = GetMainGfxDevice();
    if (device == nullptr || setup.size <= 0)
        return false;
    // Only a frame begun here is ended here. The early returns below repeat the check, so a frame
    // the caller opened stays open.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    if (!device->IsValidState())
    {
        if (beganFrame)
            device->EndFrame();
        return false;
    }
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    const int32_t size = setup.size;
    // The 2 indexes the capability table and is also the format requested from the pool, so both
    // must change together. The choice fixes readbackFormat too, and with it the texel size that
    // the buffer and the callback count on.
    const bool half = GraphicsCapabilitiesInstance().supportsRenderTextureFormat[2];
    const int32_t colorFormat = half ? 2 : kRTFormatARGB32;
    const int32_t readbackFormat = half ? kAmbientReadbackFloats : kAmbientReadbackBytes;
    RenderTexture* target =
        pool != nullptr ? pool->GetWithParameters(size, size, 1, colorFormat, kTempRequestNone, 0, 1, kRTMemorylessNone) : nullptr;
    if (target == nullptr)
    {
        if (beganFrame)
            device->EndFrame();
        return false;
    }

    // What this call changes of the device, restored on the way out.
    RenderTexture* previousTarget = RenderTexture::GetActive(0);
    const Matrix4x4f previousView = device->GetViewMatrix();
    const Matrix4x4f previousProjection = device->GetProjectionMatrix();
    const Matrix4x4f previousWorld = device->GetWorldMatrix();
    const RectInt previousViewport = device->GetViewport();
    const bool previousInvert = device->GetInvertProjectionMatrix();
    const bool previousInvertCulling = device->GetInvertCulling();

    // Four floats or four bytes per texel: at size 64 a row takes 1024 or 256 bytes and the face
    // 65536 or 16384.
    const size_t texelBytes = readbackFormat == kAmbientReadbackFloats ? 16 : 4;
    const size_t rowBytes = texelBytes * size_t(size);
    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    pixels.resize_initialized(rowBytes * size_t(size), 0);
    dynamic_array<uint8_t> row(kMemTempAlloc);
    row.resize_initialized(rowBytes, 0);
    RenderTexture::SetActive(target, 0, -1, 0);
    // Rows are read bottom first: either the projection is inverted where the device's rows
    // start at the top, or culling is inverted and the rows are turned after the read-back.
    const bool flipRows = setup.flipTopFirstRows && !GraphicsCapabilitiesInstance().usesOpenGLTextureCoords;
    if (setup.flipTopFirstRows)
        device->SetInvertCulling(true);
    else
        device->SetInvertProjectionMatrix(true);
    Matrix4x4f projection;
    // With 90 degrees and aspect 1 a picture covers exactly one cube face, so the six meet without
    // gap or overlap, as the one-sixth scale in AccumulateSkyFace assumes.
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device->SetProjectionMatrix(projection);
    device->SetWorldMatrix(Matrix4x4f::identity);
    device->SetViewport(RectInt(0, 0, size, size));

    SetCaptureSunLight(setup.sunDirection);

    // Despite the name, true means the texels are gamma-encoded; the value arrives as
    // gammaToLinear in AccumulateSkyFace.
    const bool linearInput = target->GetSRGBReadWrite() || GetActiveColorSpace() == kColorSpaceGamma;
    const bool sixPasses = skybox.GetPassCount() == 6;
    for (int32_t index = 0; index < 6; ++index)
    {
        const AmbientProjectionFace& face = kAmbientProjectionFaces[index];
        device->SetViewMatrix(FaceViewMatrix(face));
        // Clearing per face keeps the previous face's colour and depth out of this one; whatever
        // the sky leaves undrawn counts as black.
        device->Clear(kGfxClearAll, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
        if (sixPasses)
            DrawSkyboxFace(&skybox, face.skyboxPass);
        else
            DrawSkyboxSphere(&skybox);
        GfxImageTarget image;
        image.pixels = pixels.data();
        image.width = size;
        image.height = size;
        image.rowBytes = static_cast<int32_t>(rowBytes);
        image.format = readbackFormat;
        // A face whose read-back fails is not handed over; the others continue and the function
        // still returns true.
        if (!device->ReadbackImage(image, 0, 0, size, size, 0, 0))
            continue;
        if (flipRows)
        {
            // Swaps row y with row size - 1 - y. Stopping at size / 2 keeps the rows from being
            // swapped back, and the middle row of an odd size stays in place.
            for (int32_t y = 0; y < size / 2; ++y)
            {
                uint8_t* top = pixels.data() + size_t(y) * rowBytes;
                uint8_t* bottom = pixels.data() + size_t(size - 1 - y) * rowBytes;
                memcpy(row.data(), top, rowBytes);
                memcpy(top, bottom, rowBytes);
                memcpy(bottom, row.data(), rowBytes);
            }
        }
        faceFunction(index, pixels.data(), readbackFormat, linearInput, user);
    }

    device->SetInvertCulling(previousInvertCulling);
    device->SetInvertProjectionMatrix(previousInvert);
    // The previous target goes back ahead of the matrices and viewport, as in the setup, and
    // before the temporary one returns to the pool.
    RenderTexture::SetActive(previousTarget, 0, -1, 0);
    device->SetViewMatrix(previousView);
    device->SetProjectionMatrix(previousProjection);
    device->SetWorldMatrix(previousWorld);
    device->SetViewport(previousViewport);
    pool->Release(target);
    if (beganFrame)
        device->EndFrame();
    return true;
}

bool ProjectSkyboxToAmbientProbe(Material& skybox, SphericalHarmonicsL2& inOut)
{
    SkyboxCaptureSetup setup;
    setup.size = kAmbientProjectionSize;
    setup.sunDirection = GetAmbientProjectionSunDirection();
    // The lambda captures nothing, as conversion to a plain function pointer requires, so the
    // probe travels through user. The size it passes must equal setup.size, since
    // AccumulateSkyFace computes texel offsets from it.
    return CaptureSkyboxFaces(
        skybox, setup,
        [](int32_t face, const void* texels, int32_t readbackFormat, bool linearInput, void* user) {
            AccumulateSkyFace(kAmbientProjectionFaces[face], texels, kAmbientProjectionSize, readbackFormat, linearInput,
                              *static_cast<SphericalHarmonicsL2*>(user));
        },
        &inOut);
}

bool ProjectSkyboxAmbientProbe(Material* skybox, SphericalHarmonicsL2& out)
{
    // Zeroed before the null test, so a false result leaves a zero probe and not the old contents.
    out.SetZero();
    return skybox != nullptr && ProjectSkyboxToAmbientProbe(*skybox, out);
}

void UpdateAmbientProbeFromSkybox(RenderSettings& settings)
{
    Material* skybox = settings.GetSkyboxMaterial();
    SphericalHarmonicsL2 projected;
    // The conditions run left to right, so the costly draws and read-backs happen just in skybox
    // mode with a material. When the capture fails, projected is dropped and the settings rebuild
    // from what they hold.
    if (settings.GetAmbientMode() == kAmbientModeSkybox && skybox != nullptr && ProjectSkyboxAmbientProbe(skybox, projected))
    {
        // Storing the probe rebuilds the one for rendering; an agreeing probe changes nothing.
        settings.SetAmbientProbe(projected);
        return;
    }
    settings.UpdateAmbientProbe();
}
} // namespace morix
