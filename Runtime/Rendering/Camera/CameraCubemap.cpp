// A camera rendering the scene around its position into the six faces of a cube texture: the
// camera becomes a square 90-degree camera for the call and renders each asked face into a
// temporary target, which is read back into a Cubemap or blitted into a cube render texture.
#include "Runtime/Rendering/Camera/Camera.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Camera/CameraStack.h"
#include "Runtime/Rendering/Camera/RenderStateBackup.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"

namespace morix
{
namespace
{
constexpr const char* kNoCubeTexture = "A valid Cubemap texture or render texture must be provided";

// The rows of each face's view rotation, faces +X, -X, +Y, -Y, +Z, -Z. The second row looks
// down so that the rendered image lands the way the device stores cube faces.
const Vector3f kFaceBases[6][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

} // namespace

Matrix4x4f CubemapFaceWorldToCamera(int32_t face, const Vector3f& position)
{
    Matrix4x4f rotation;
    rotation.SetBasisTransposed(kFaceBases[face][0], kFaceBases[face][1], kFaceBases[face][2]);
    Matrix4x4f translation;
    translation.SetTranslate(-position);
    Matrix4x4f out;
    MultiplyMatrices4x4(rotation, translation, out);
    return out;
}

namespace
{
// The target of a cube render: a cube render texture, or a readable cubemap of a format a read
// of the target can fill. False (logged) for any other texture.
bool CubemapRenderTarget(InstanceID camera, GfxDevice& device, Texture* texture, RenderTexture*& cubeTexture, Cubemap*& cubemap,
                         int32_t& colorFormat)
{
    colorFormat = device.GetDefaultRTFormat();
    if (texture == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(camera, "%s", kNoCubeTexture);
        return false;
    }
    if (texture->IsDerivedFrom(RenderTexture::GetStaticTypeRecord()))
    {
        cubeTexture = static_cast<RenderTexture*>(texture);
        if (cubeTexture->GetDimension() != kTexDimCube)
        {
            MORIX_LOG_ERROR_OBJECT(camera, "%s", "Render texture must be a cubemap");
            return false;
        }
        colorFormat = cubeTexture->GetColorFormat();
    }
    else if (texture->IsDerivedFrom(Cubemap::GetStaticTypeRecord()))
    {
        cubemap = static_cast<Cubemap*>(texture);
        if (!cubemap->IsReadable())
        {
            MORIX_LOG_ERROR("Unable to render to cubemap, make sure it's marked as'Readable'");
            return false;
        }
        const TextureImageData* data = cubemap->GetImageData();
        const TextureFormat stored = cubemap->GetTextureFormat();
        const TextureFormat format = data != nullptr ? data->GetFormat() : (stored != kTexFormatNone ? stored : kTexFormatARGB32);
        // The faces come back through a read of the target: the formats a read can fill.
        if (!IsReadPixelsFormat(format, RendererNumber(device.GetRenderer())))
        {
            MORIX_LOG_ERROR_OBJECT(
                camera, "%s", "Unsupported texture format to render to cubemap - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf");
            return false;
        }
    }
    else
    {
        MORIX_LOG_ERROR_OBJECT(camera, "%s", kNoCubeTexture);
        return false;
    }
    return true;
}

// Face `face` of the cube, drawn into faceTarget, copied to the cube render texture or read back
// into the cubemap.
void CopyCubemapFace(ShaderPassContext& shaderState, RenderTexture* faceTarget, RenderTexture* cubeTexture, Cubemap* cubemap, int32_t face,
                     int32_t size)
{
    if (cubeTexture != nullptr)
    {
        RenderTexture::SetActive(cubeTexture, 0, face);
        if (Material* material = GetBlitMaterial(kBlitMaterialCopy))
            BlitWithMaterialPass(shaderState, faceTarget, cubeTexture, 0, *material, -1, kBlitBindDestination, face);
    }
    else
    {
        // Rows come back as drawn: reversed only when the face was drawn upside down (the
        // test the copy into a cube render texture makes), so both kinds hold the same face.
        RenderTexture::SetActive(faceTarget);
        cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, faceTarget->GetTexelSizeY() < 0.0f, false);
    }
}
} // namespace

bool Camera::RenderToCubemap(Texture* texture, uint32_t faceMask)
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return false;
    RenderTexture* cubeTexture = nullptr;
    Cubemap* cubemap = nullptr;
    int32_t colorFormat = 0;
    if (!CubemapRenderTarget(GetInstanceID(), *device, texture, cubeTexture, cubemap, colorFormat))
        return false;

    bool beganFrame = false;
    if (!device->IsInsideFrame())
    {
        device->BeginFrame();
        beganFrame = true;
        if (!device->IsValidState())
        {
            device->EndFrame();
            return false;
        }
    }
    PrepareSceneForCulling();

    const int32_t size = texture->GetDataWidth();
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    RenderTexture* faceTarget =
        pool != nullptr ? pool->GetWithParameters(size, size, 2, colorFormat, kTempRequestNone, 0,
                                                  cubeTexture != nullptr ? cubeTexture->GetAntiAliasing() : 1, kRTMemorylessNone)
                        : nullptr;
    if (faceTarget == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "%s", "Error while rendering to cubemap - failed to get temporary render texture");
        if (beganFrame)
            device->EndFrame();
        return false;
    }

    ShaderPassContext& shaderState = CameraGlobalShaderState();
    RenderStateBackup savedState;
    savedState.Save(*device, shaderState);
    RenderTexture* savedTarget = GetTargetTexture();
    SetTargetTexture(faceTarget);
    {
        ScopedCameraStackRendering stackScope(*this);

        const float savedFieldOfView = m_FieldOfView;
        const float savedAspect = m_Aspect;
        const bool savedImplicitAspect = m_ImplicitAspect;
        const int32_t savedPath = m_RenderingPath;
        m_FieldOfView = 90.0f;
        m_SavedFieldOfView = 0.0f;
        m_Aspect = 1.0f;
        m_ImplicitAspect = false;
        MarkProjectionDirty();
        // Stored paths 0 and 2 render the faces forward; 3 keeps its own. (The render loop reads
        // 2 as legacy deferred lighting and 3 as deferred shading.)
        const CameraRenderingPath path = GetRenderingPath();
        if (path == kCameraRenderingPathVertexLit || path == kCameraRenderingPathDeferredLighting)
            m_RenderingPath = kCameraRenderingPathForward;

        // The face bases mirror the image: front faces wind the other way.
        const bool savedInvertCulling = device->GetInvertCulling();
        device->SetInvertCulling(true);
        if (cubeTexture != nullptr)
            cubeTexture->DiscardContents();

        const Vector3f position = GetPosition();
        for (int32_t face = 0; face < 6; ++face)
        {
            if ((faceMask & (1u << face)) == 0)
                continue;
            RenderTexture::SetActive(faceTarget);
            SetWorldToCameraMatrix(CubemapFaceWorldToCamera(face, position));
            {
                CullResults results;
                CullWithReplacement(nullptr, "", results);
                UpdateVelocity();
                Render(results, kRenderFlagRenderDisabled | kRenderFlagSetRenderTarget, nullptr);
                if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
                    cache->Truncate(GetInstanceID(), 0);
            }
            CopyCubemapFace(shaderState, faceTarget, cubeTexture, cubemap, face, size);
        }

        m_FieldOfView = savedFieldOfView;
        m_Aspect = savedAspect;
        m_ImplicitAspect = savedImplicitAspect;
        m_RenderingPath = savedPath;
        ResetWorldToCameraMatrix();
        MarkProjectionDirty();
        SetTargetTexture(savedTarget);
        savedState.Restore(*device, shaderState);
        device->SetInvertCulling(savedInvertCulling);
        pool->Release(faceTarget);

        if (cubemap != nullptr)
        {
            cubemap->SetWrapMode(kTexWrapClamp);
            cubemap->Apply(false, false);
        }
    }
    if (beganFrame)
        device->EndFrame();
    return true;
}
} // namespace morix
