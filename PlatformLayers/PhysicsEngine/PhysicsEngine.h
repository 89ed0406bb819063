#pragma once

// The player's 3D physics engine: the calls the physics module makes (foundation, SDK, scene,
// actors, shapes, materials, filtering, events), run on Bullet. Bullet's headers appear only in
// this layer's sources.
//
// Use: create the foundation (version kPxPhysicsVersion, an allocator and an error callback),
// then the SDK, then a scene from a PxSceneDesc. Every allocation of the layer, Bullet's too,
// goes through the allocator at 16 bytes; errors reach the error callback filtered by the
// foundation's error level mask. Only one foundation lives at a time (Bullet's allocator hook is
// process-wide).
//
// Threads: every call runs on one thread while no step runs, except that the scene's filter
// shader and the dispatcher's tasks run during simulate. Events are delivered by fetchResults on
// the calling thread.
//
// Bad input (NaN or infinite poses, velocities, geometry; out-of-range counts) is reported as an
// invalid parameter and not applied. Releasing an actor or shape while a step runs is refused
// as an invalid operation.
//
// Each floor of the layer has its header, lowest first: Foundation/ (types, errors, the
// foundation, tasks), Geometry/ (geometries, meshes, height fields, cooking), Queries/ (hit
// records, query filters, the geometry queries), Actors/ (materials, actors, shapes, events, the
// scene, the SDK), then Joints/ and Controllers/ side by side. A caller includes the floors it
// uses; this header brings them all.

#include "PlatformLayers/PhysicsEngine/Controllers/PhysicsEngineControllers.h"
#include "PlatformLayers/PhysicsEngine/Joints/PhysicsEngineJoints.h"
