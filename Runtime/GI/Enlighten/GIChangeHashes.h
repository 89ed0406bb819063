#pragma once
// The change hashes of what realtime GI hands the solver: the environment (ambient mode, sky
// material, sun direction, intensity and colours), a material's saved properties, and a light;
// and the collection of the lights that take part. Every hash chains SpookyHash128 over the
// values' bytes with the running hash as the seeds, from (0, 0); floats are hashed raw or
// quantised to thousandths (trunc(v x 1000 + 0.5)).
//
// Threads: main thread (they read engine objects and load them on demand).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
class Light;
class Material;

int32_t QuantizeForHash(float value);
// Three quantised int32, from (0, 0).
Hash128 HashQuantizedVector3(const Vector3f& v);
// The sixteen elements quantised in storage order, from (0, 0).
Hash128 HashQuantizedMatrix(const Matrix4x4f& m);
// From the seed: a, then b.
Hash128 HashCombine(const Hash128& seed, const Hash128& a, const Hash128& b);

// The scene's environment as the render settings give it.
Hash128 ComputeEnvironmentHash();
// (0, 0) for null. Properties hash alike whatever order they were saved in.
Hash128 ComputeMaterialPropertiesHash(const Material* material);
// Brings the light's render data up to date first.
Hash128 ComputeLightHash(Light& light);
// The key the solver knows the light by: its hash seeding the hash of its bake type and mixed
// lighting mode, so that a light that turns baked leaves the solver.
Hash128 ComputeRealtimeLightKey(Light& light);
// The registry's lights, in its order, that are scene objects, enabled, on active game
// objects, of intensity above 0 and realtime: appended; their number.
int32_t CollectRealtimeGILights(dynamic_array<Light*>& out);

// The sun's direction toward the light: its transform's (0, 0, -1), or (0, 0, -1) without a sun.
Vector3f GetGISunDirection();
} // namespace morix
