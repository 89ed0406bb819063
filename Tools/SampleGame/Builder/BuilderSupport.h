#pragma once
// What every part of the sample-game builder shares: failing the build, making engine objects
// and game objects, the game's scripts and their configuration calls, the lit material and the
// textures and meshes every scene draws with, and where each file and script lives.
//
// Threads: main thread only (the builder is single-threaded).

#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Tools/SampleGame/Builder/BuilderOptions.h"

namespace morix
{
class AssetFileWriter;
class GameObject;
class Material;
class Mesh;
class MonoBehaviour;
class MonoScript;
class Shader;
class Texture;
class Texture2D;
struct SceneConstants;

constexpr const char kGameAssembly[] = "Assembly-CSharp.dll";
constexpr const char kSharedAssetsFileName[] = "sharedassets0.assets";
// The main-camera tag.
constexpr uint16_t kMainCameraTag = 5;

// Ends the build with the message on the standard error (status 1).
[[noreturn]] void Fail(const std::string& message);

// A new registered engine object of the class, reset.
Object* MakeObjectOf(const TypeRecord* type);
template<class T>
T* Make()
{
    return static_cast<T*>(MakeObjectOf(T::GetStaticTypeRecord()));
}

// The file's path in the data folder.
std::string Path(const BuilderOptions& options, const char* file);

// Where each script asset the builder writes lives: the scripting manager in
// "globalgamemanagers" lists every script, and its references must name their files.
struct ScriptHome
{
    InstanceID instanceID;
    std::string fileName;
    int64_t pathID;
};
void NoteScriptHome(const MonoScript& script, const std::string& fileName, int64_t pathID);
const std::vector<ScriptHome>& ScriptHomes();

// The game's scripts are stored together in the managers' assets ("globalgamemanagers.assets",
// which the player loads whole with the global managers), one script object a class, as a
// game's build stores them: the scene files name them there, so finding the script of a class
// reads no scene file. StoreScript writes the script there (the first script of its class; a
// later one of the same class shares that one's stored object), maps it for the writer of the
// file whose objects name it and notes its home; it returns the stored path ID (from 2: path
// ID 1 is the file's preload data).
int64_t StoreScript(MonoScript& script, AssetFileWriter& user, const char* what);
// Maps the stored script for another writer whose objects name it.
void MapStoredScript(const MonoScript& script, AssetFileWriter& user);
// The stored script's entry in the writer's script type table (a type of its behaviours).
int16_t AddStoredScriptReference(AssetFileWriter& user, int64_t pathID);
// Another object of the managers' assets at the next free path ID, which it returns; the build
// fails when it cannot be added ("cannot store the <what>").
int64_t StoreManagerAsset(Object& object, const char* what);
// The writer of the managers' assets, holding the stored scripts.
AssetFileWriter& StoredScriptsWriter();

// A script behaviour of the object, its script set; the build fails when the script makes no
// instance ("the <what> has no instance").
MonoBehaviour* AddScriptBehaviour(GameObject& gameObject, MonoScript& script, const char* what);
// A call of the game's SampleGameConfiguration method, to be given its arguments and run by
// RunConfiguration, which fails the build (naming the method) when it throws.
ManagedMethodCall ConfigurationCall(const char* method);
void RunConfiguration(ManagedMethodCall& call, const char* method);
// The values as one text of "%.9g " numbers, the form the configuration methods split.
std::string NumbersText(std::initializer_list<float> values);
std::string ColorsText(std::initializer_list<ColorRGBA> colors);

// A game object the builder made, with its components.
void DeleteGameObject(GameObject* gameObject);

// The vertices and triangles of a built mesh.
struct MeshParts
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<uint16_t> indices;

    // A face of four vertices at (normal ± u ± v) × scale with the face's normal, its uv from
    // the corner. The corners run counter-clockwise in (u, v). The engine's space is
    // left-handed: when u x v points out of the face, u turning to v looks clockwise seen from
    // outside, so the triangles take the corners in order; otherwise backwards.
    void AddFace(const Vector3f& normal, const Vector3f& u, const Vector3f& v, float scale);
    // The parts become the mesh's vertices, normals, first uv set and one triangle list;
    // failure names what could not be made.
    void SetOn(Mesh& mesh, const char* failure) const;
};

// The drawn cube of half-size 1, four vertices a face: each face's corners at normal ± u ± v,
// with uv = ((p . u) + 1) / 2, ((p . v) + 1) / 2. Front faces wind clockwise seen from outside.
Mesh* MakeLitCubeMesh(const SceneConstants& scene);
// One white texel, the ground's texture: its colour is the material's alone.
Texture2D* MakeWhiteTexture();
// The checker: texel (x, y) has the first colour when x + y is even; point filtered, repeated,
// no mip maps.
Texture2D* MakeCheckerTexture(const SceneConstants& scene);
// A material of the lit shader (stored in the shared assets): "_MainTex" the texture, "_Color"
// the colour ("Checker": the scene's material colour; "Ground": the ground's).
Material* MakeLitMaterial(const char* name, Shader& shader, Texture& texture, const ColorRGBA& color);
} // namespace morix
