#pragma once
// What a canvas's batch work reads of one UI element: its materials and sub-meshes, textures,
// mesh data reference, transform into canvas space, bounds (local, canvas space and the two
// packed forms), colour, inherited group alpha and clipping. The canvas's instruction list owns
// the instructions; each renderer reaches its own through an InstructionSlot.
//
// Packed rects: A = (minX, minY, -maxX, -maxY) and B = (maxX, maxY, -minX, -minY) of the
// canvas-space bounds, so that overlap is one four-component comparison.
//
// Threads: written on the main thread while no batch job of the canvas runs; read by the jobs.

#include <cstdint>
#include <limits>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"

namespace morix
{
struct CanvasInstructionList;

constexpr int kMaxCanvasSubMeshes = 8;

struct RenderInstruction
{
    static constexpr bool kTriviallyRelocatable = true;

    int32_t materials[kMaxCanvasSubMeshes] = {};
    SubMesh subMeshes[kMaxCanvasSubMeshes];
    int32_t materialCount = 0;
    int32_t textureID = 0;
    int32_t alphaTextureID = 0;
    // Texel width and height, width and height.
    Vector4f textureData = Vector4f(0, 0, 0, 0);
    MeshSharedData* meshData = nullptr;
    int32_t index = 0;
    Matrix4x4f transform = Matrix4x4f::Identity();
    Vector3f localMin =
        Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
    Vector3f localMax = -localMin;
    Vector3f canvasMin = localMin;
    Vector3f canvasMax = -localMin;
    Vector4f packedA = Vector4f(0, 0, 0, 0);
    Vector4f packedB = Vector4f(0, 0, 0, 0);
    ColorRGBA color = ColorRGBA(1, 1, 1, 1);
    float inheritedAlpha = 1.0f;
    Vector4f clipRect = Vector4f(0, 0, 0, 0);
    bool alpha8 = false;
    bool rectClipping = false;
    bool nestedCanvas = false;
    bool flat = true;
    bool cull = false;

    // Drops the old mesh data reference; with data, takes one and copies its first (at most 8)
    // sub-meshes; the material count is min(material count, sub-mesh count, 8), 0 without data.
    void SetMesh(MeshSharedData* data, uint32_t materialArraySize);
    // Drops the mesh data reference.
    void DropMesh();
};

// A renderer's handle on one instruction of a list; detached: no list and every index -1.
struct InstructionSlot
{
    CanvasInstructionList* list = nullptr;
    int32_t instructionIndex = -1;
    int32_t backReferenceIndex = -1;
    int32_t absoluteDepth = -1;

    void Reset()
    {
        list = nullptr;
        instructionIndex = -1;
        backReferenceIndex = -1;
        absoluteDepth = -1;
    }
};
} // namespace morix
