/*
 * Draws meshes at once on the current graphics device, for scripts and for other subsystems. The
 * script entry checks the pass set last, puts the current camera's view on the device and passes
 * the pass result on as the channel mask. Every draw that takes a matrix ends in one function,
 * which swaps the device's world matrix for the duration of the draw. Each draw source is
 * prepared, used and released within one call.
 */
#include "Runtime/Rendering/Scripting/ScriptDraws.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Programs/LastScriptSetPass.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/MeshRenderers/MeshSubsetDrawing.h"

namespace morix
{
// Without a device nothing is drawn. The world matrix is read before it is replaced and set again
// after the last sub-mesh, so callers can nest this in their own drawing.
void DrawMeshNowWithMatrix(uint32_t channelMask, Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& matrix, int32_t transformType)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    device->SetWorldMatrixAndType(matrix, transformType);
    if (subMeshIndex == -1)
    {
        const uint32_t count = mesh.GetSubMeshCount();
        for (uint32_t i = 0; i < count; ++i)
        {
            // Each sub-mesh gets a fresh source, released even when the mesh has no vertex data
            // and the draw is skipped.
            MeshDrawSource source;
            PrepareMeshDrawSource(source, mesh, nullptr);
            if (HasMeshVertexData(source))
                DrawMeshSubset(source, mesh, channelMask, static_cast<int32_t>(i));
            source.Release();
        }
    }
    else
    {
        MeshDrawSource source;
        PrepareMeshDrawSource(source, mesh, nullptr);
        if (HasMeshVertexData(source))
            DrawMeshSubset(source, mesh, channelMask, subMeshIndex);
        source.Release();
    }
    device->SetWorldMatrix(savedWorld);
}

void DrawMeshNowWithPositionRotation(uint32_t channelMask, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation,
                                     int32_t subMeshIndex)
{
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    DrawMeshNowWithMatrix(channelMask, mesh, subMeshIndex, matrix, kScriptDrawTransformPositionRotation);
}

void DrawMeshNowWithMatrixType1(uint32_t channelMask, Mesh& mesh, const Matrix4x4f& matrix, int32_t subMeshIndex)
{
    DrawMeshNowWithMatrix(channelMask, mesh, subMeshIndex, matrix, kScriptDrawTransformPlain);
}

// Touches no matrix, so the mesh appears under the world matrix the device already has.
void DrawMeshFirstSubset(uint32_t channelMask, Mesh& mesh)
{
    if (mesh.GetVertexCount() == 0)
        return;
    MeshDrawSource source;
    PrepareMeshDrawSource(source, mesh, nullptr);
    DrawMeshSubset(source, mesh, channelMask, 0);
    source.Release();
}

void DrawMeshNowFromScript(Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& matrix, ScriptDrawTransformType transformType)
{
    const LastScriptSetPass& pass = GetLastScriptSetPass();
    // A material destroyed since its SetPass no longer resolves from its instance ID and counts as
    // no pass at all.
    if (pass.material == 0 || DereferenceInstanceID(pass.material) == nullptr)
    {
        MORIX_LOG_ERROR("DrawMesh requires material.SetPass before!");
        return;
    }
    if (pass.result == -1)
    {
        MORIX_LOG_ERROR("DrawMesh requires a successful material.SetPass before!");
        return;
    }
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    // The view goes in before the world matrix, because setting a view resets the world matrix to
    // identity. Without a camera the device's own view stays.
    const Matrix4x4f savedView = device->GetViewMatrix();
    if (CameraManager* cameras = GetCameraManagerPtr())
        if (Camera* camera = cameras->GetCurrentCamera())
            device->SetViewMatrix(camera->GetWorldToCameraMatrix());
    DrawMeshNowWithMatrix(static_cast<uint32_t>(pass.result), mesh, subMeshIndex, matrix, transformType);
    device->SetViewMatrix(savedView);
}
} // namespace morix
