#pragma once
// Immediate draws for scripts (Graphics.DrawMeshNow, DrawProcedural, DrawProceduralIndirect)
// and the mesh-drawing helpers other subsystems share. The script draws use the pass the
// script set last ("Material.SetPass"): without a successful one they log and draw nothing.
// DrawMeshNowFromScript draws with the current camera's view (the device's view matrix is put
// back afterwards, which leaves the world matrix at identity); the helpers leave the world
// matrix as they found it.
//
//     material.SetPass(0);   // from the script
//     DrawMeshNowFromScript(mesh, -1, matrix, kScriptDrawTransformPlain);
//
// Threads: main thread (script calls) or the thread that renders, with that thread's device.

#include <cstdint>

#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/Rendering/Drawing/ProceduralDraws.h"

namespace morix
{
class Matrix4x4f;
class Mesh;
struct Quaternionf;
struct Vector3f;
struct MeshDrawSource;

// The transform types script draws hand the device with their matrix: neither has the
// odd-negative-scale bit, so these draws never flip the winding.
enum ScriptDrawTransformType : int32_t
{
    kScriptDrawTransformPositionRotation = 0,
    kScriptDrawTransformPlain = 1,
};

void DrawMeshNowFromScript(Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& matrix, ScriptDrawTransformType transformType);
// DrawProcedural and DrawProceduralIndirect: Drawing/ProceduralDraws.h.

// Sub-mesh -1 draws every sub-mesh; any other index is clamped to the last one.
void DrawMeshNowWithMatrix(uint32_t channelMask, Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& matrix, int32_t transformType);
void DrawMeshNowWithPositionRotation(uint32_t channelMask, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation,
                                     int32_t subMeshIndex);
void DrawMeshNowWithMatrixType1(uint32_t channelMask, Mesh& mesh, const Matrix4x4f& matrix, int32_t subMeshIndex);
// DrawMeshSubset and DrawMeshSubsetWithStreams: MeshRenderers/MeshSubsetDrawing.h.
// Sub-mesh 0 of a mesh that has vertices.
void DrawMeshFirstSubset(uint32_t channelMask, Mesh& mesh);
} // namespace morix
