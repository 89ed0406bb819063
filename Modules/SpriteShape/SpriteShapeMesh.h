#pragma once
// The sprite-shape driver: sprite infos for the flat sprites and the corners, the generator's
// stages in order, then the builders written into the mesh (position and first texture
// coordinate only, 16-bit indices, one sub-mesh per builder that has indices).
//
//     dynamic_array<int32_t> result(kMemDynamicArray);
//     String error;
//     if (!GenerateSpriteShape(&mesh, request, result, error)) ...  // error: the exception message
//
// Threads: main thread.

#include <cstdint>
#include <memory>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Modules/SpriteShape/ShapeGenerator.h"
#include "Modules/SpriteShape/SpriteShapeInput.h"

namespace morix
{
class Mesh;

constexpr uint32_t kSpriteShapeMaxVertices = 65536;
constexpr uint32_t kSpriteShapeMaxIndices = 65535;

// The sprite infos of the working set: one per flat sprite, and the 8 corners' (type = index).
void FetchSpriteShapeInfos(const SpriteShapeWorkingSet& work, dynamic_array<SpriteInfo>& spriteInfos, dynamic_array<SpriteInfo>& cornerInfos);
// Every stage up to the filled builders; null when fewer than 2 points remain after bevelling.
std::unique_ptr<ShapeGenerator> RunShapeGenerator(const SpriteShapeWorkingSet& work, const dynamic_array<SpriteInfo>& spriteInfos,
                                                  const dynamic_array<SpriteInfo>& cornerInfos);
// False with the message when the builders pass the 16-bit limits (the mesh untouched).
bool CheckShapeBuilderLimits(const ShapeGenerator& generator, String& error);
// Replaces the mesh's geometry with the builders; appends each written builder's index.
void WriteShapeBuilders(Mesh& mesh, ShapeGenerator& generator, dynamic_array<int32_t>& result);
// The driver over a checked working set. False with the message when the shape is refused.
bool GenerateShapeMesh(Mesh& mesh, dynamic_array<int32_t>& result, const SpriteShapeWorkingSet& work, String& error);
// The whole call: checks (a null mesh refused first), working set, driver. False with the
// message of the argument exception to throw; the mesh is untouched then.
bool GenerateSpriteShape(Mesh* mesh, const SpriteShapeRequest& request, dynamic_array<int32_t>& result, String& error);
} // namespace morix
