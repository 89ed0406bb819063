#pragma once
// The game-wide files: "globalgamemanagers" (every global manager this build has: the player
// settings with the company and product names, the build settings with the scene list and
// graphics APIs, the scripting manager with the engine's assemblies and the game's, the shader
// name map, the quality levels with one hard shadow map out to the scene file's shadow distance,
// then one level per listed scene with shadow settings of its own, named after it; the graphics
// tiers without cascaded shadow maps but those a listed scene asks for, with light probe proxy
// volumes on when a listed scene has one; the engine's shaders the graphics settings name; the
// settings the kinds' scenes ask for), "globalgamemanagers.assets" (their preload list),
// "Resources/morix default resources" (the built-in resources of this build), the data folder's
// runtime entries copied from a template, and the player placed beside the data under the
// game's name.
//
// Threads: main thread only.

#include "Tools/SampleGame/Builder/BuilderSupport.h"
#include "Tools/SampleGame/Builder/SharedAssets.h"

namespace morix
{
class MonoManager;

// Every entry of the template the builder does not write, copied into a new data folder with
// links followed (the build's own data folder links into the build). A link left in the new
// folder by an earlier build is replaced, never written through.
void CopyTemplate(const BuilderOptions& options);
// The scripting manager that loads the engine's assemblies and the game's, in its slot: the
// engine's first assembly, the core module, and the assemblies the player's modules look their
// managed classes up in (the input module's native input system, the director module's
// PlayableDirector, the audio module's settings events, with the physics scene the physics
// module's Collision and colliders, and those the listed scenes' kinds need).
MonoManager* LoadScriptingManager(const BuilderOptions& options, const SceneConstants& constants);
void WriteGlobalManagers(const BuilderOptions& options, MonoManager& manager, const SceneConstants& constants, const SharedAssets& shared);
// The built-in resources: the error and clear shaders, the default spot cookie, the skinning
// compute shader, the light-volume meshes and the unit cube "Cube.fbx" the deferred shading
// path draws reflection probes' boxes with.
void WriteBuiltinResources(const BuilderOptions& options);
// The game's executable: the player under the game's name, a hard link (a copy across file
// systems), never a symbolic link, whose target's folder the player would take for its own.
void LinkPlayer(const BuilderOptions& options);
} // namespace morix
