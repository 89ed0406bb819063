#pragma once
// What the shape kernels share inside one placement call: the call's inputs, the shape matrix,
// and the finishing step through which every kernel's shape-space positions and directions reach
// the store.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Modules/ParticleSystem/Emission/ShapeQuads.h"

namespace morix
{
class ParticleStore;
class ShapeModule;

struct ShapePlacementCall
{
    ShapeModule& module;
    ParticleStore& store;
    // Shape space into emitter space.
    Matrix4x4f shape;
    // Emitter space into simulation space.
    Matrix3x3f basis;
    size_t first;
    bool computeAxes;
    float fractionStep;
    float fractionOffset;
    uint64_t batchCount;
};

// The group at i: the direction and position blends (unless the kernel took them itself), the
// offset added to the positions, the directions written, alignment and rotation axes.
void FinishPlacement(const ShapePlacementCall& call, size_t i, QuadVector p, QuadVector d, bool blendsDone);

// Sphere, hemisphere and the three box shapes.
void PlaceVolumeShape(const ShapePlacementCall& call);
// The mesh sources, by the placement mode (MeshShapePlacement.cpp).
void PlaceMeshShape(const ShapePlacementCall& call);
// Cone, solid cone, disc, donut and line segment, by their arc or radius mode.
void PlaceArcShape(const ShapePlacementCall& call);
} // namespace morix
