/*
 * Shared helpers of the sample-game builder: they make engine objects, store scripts and manager
 * assets, call the managed configuration and build the meshes, textures and materials of the
 * scene. Scripts and manager assets go into one writer under path IDs from one counter, and a list
 * of script homes remembers where each script object ended up. A script therefore has to be stored
 * or noted before another file can map it. Whatever goes wrong ends the process through Fail, so
 * the helpers return no error codes.
 */
#include "Tools/SampleGame/Builder/BuilderSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameManagers/GlobalGameManagers.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
namespace
{
// One entry per noted script object, found by instance ID. Several entries may name the same
// stored script.
std::vector<ScriptHome> s_ScriptHomes;
} // namespace

// Does not return, and callers rely on that: they use pointers right after the check that calls
// it. Since _exit skips the flushing of stdio, the open output streams are flushed by hand first.
void Fail(const std::string& message)
{
    std::fprintf(stderr, "SampleGameBuilder: %s\n", message.c_str());
    std::fflush(nullptr);
    _exit(1);
}

// The result is not null: a type that cannot be produced stops the build here.
Object* MakeObjectOf(const TypeRecord* type)
{
    Object* made = ProduceObject(type, type, 0, kMemBaseObject, CreationMode::kRegister);
    if (made == nullptr)
        Fail(std::string("cannot make a ") + type->className);
    made->Reset();
    return made;
}

std::string Path(const BuilderOptions& options, const char* file) { return (options.dataFolder / file).string(); }

void NoteScriptHome(const MonoScript& script, const std::string& fileName, int64_t pathID)
{
    s_ScriptHomes.push_back({script.GetInstanceID(), fileName, pathID});
}

const std::vector<ScriptHome>& ScriptHomes() { return s_ScriptHomes; }

// Created on the first call and shared from then on, so that StoreManagerAsset and StoreScript add
// to the same file.
AssetFileWriter& StoredScriptsWriter()
{
    static AssetFileWriter writer;
    return writer;
}

namespace
{
// The stored script of each class (assembly, namespace, class name) and the path IDs given out.
std::map<std::string, int64_t> s_StoredScripts;
// The next free path ID in the shared writer. It moves on only after AddObject has accepted the
// current one.
int64_t s_NextStoredScriptPathID = 2;

// The line breaks keep the parts apart; without them, namespace "A" with class "BC" and namespace
// "AB" with class "C" would share a key.
std::string StoredScriptKey(const MonoScript& script)
{
    return std::string(script.GetAssemblyName().c_str()) + '\n' + script.GetNamespace().c_str() + '\n' +
           script.GetScriptClassName().c_str();
}

// Gives the first match, or null for a script not noted. The pointer goes into a vector, so it
// holds only until the next NoteScriptHome.
const ScriptHome* HomeOf(const MonoScript& script)
{
    for (const ScriptHome& home : s_ScriptHomes)
        if (home.instanceID == script.GetInstanceID())
            return &home;
    return nullptr;
}
} // namespace

// Asks for a fixed path ID and treats any other answer as a failure, because references are
// written with the ID returned here.
int64_t StoreManagerAsset(Object& object, const char* what)
{
    AssetFileObjectOptions at;
    at.pathID = s_NextStoredScriptPathID;
    if (StoredScriptsWriter().AddObject(object, at) != at.pathID)
        Fail(std::string("cannot store the ") + what);
    ++s_NextStoredScriptPathID;
    return at.pathID;
}

// Stores a class once, however many MonoScript objects stand for it: the first gets, say, path ID
// 2, and a second object of the same class gets 2 again without another AddObject. The home and
// the external reference are still recorded for each object, since they go by instance ID.
int64_t StoreScript(MonoScript& script, AssetFileWriter& user, const char* what)
{
    const std::string key = StoredScriptKey(script);
    int64_t pathID = 0;
    if (const auto stored = s_StoredScripts.find(key); stored != s_StoredScripts.end())
        pathID = stored->second;
    else
    {
        AssetFileObjectOptions at;
        at.pathID = s_NextStoredScriptPathID;
        if (StoredScriptsWriter().AddObject(script, at) != at.pathID)
            Fail(std::string("cannot store the ") + what + " script");
        ++s_NextStoredScriptPathID;
        pathID = at.pathID;
        s_StoredScripts.emplace(key, pathID);
    }
    // Every script object the builder made is in the scripting manager's list: each names the
    // stored one (the player's list keeps it once).
    NoteScriptHome(script, kGlobalGameManagersAssetsFileName, pathID);
    user.MapExternalReference(script.GetInstanceID(), kGlobalGameManagersAssetsFileName, pathID);
    return pathID;
}

// Stores nothing itself: the script must have a home already. The file comes from that home, so it
// need not be the one StoreScript uses.
void MapStoredScript(const MonoScript& script, AssetFileWriter& user)
{
    const ScriptHome* home = HomeOf(script);
    if (home == nullptr)
        Fail(std::string("the script ") + script.GetScriptClassName().c_str() + " is not stored");
    user.MapExternalReference(script.GetInstanceID(), home->fileName.c_str(), home->pathID);
}

// A negative index is the writer's sign that the reference was not added.
int16_t AddStoredScriptReference(AssetFileWriter& user, int64_t pathID)
{
    const int16_t index = user.AddScriptReference(user.AddExternal(kGlobalGameManagersAssetsFileName), pathID);
    if (index < 0)
        Fail("the script type table is full");
    return index;
}

// The instance is checked as soon as the script is set, so a class that gives no managed object
// fails here, with its name in the message, and not in a later step.
MonoBehaviour* AddScriptBehaviour(GameObject& gameObject, MonoScript& script, const char* what)
{
    MonoBehaviour* behaviour = Make<MonoBehaviour>();
    gameObject.AppendComponentPair(behaviour);
    behaviour->SetScript(script.GetInstanceID());
    if (behaviour->GetInstance() == nullptr)
        Fail(std::string("the ") + what + " has no instance");
    return behaviour;
}

// Only prepares the call; the caller adds the arguments and passes it to RunConfiguration.
ManagedMethodCall ConfigurationCall(const char* method)
{
    ManagedMethodCall call;
    call.InitByPath(kGameAssembly, "", "SampleGameConfiguration", method);
    return call;
}

void RunConfiguration(ManagedMethodCall& call, const char* method)
{
    // A pack of too many arguments is refused without a call: the configuration would be lost.
    if (call.Arguments().HasOverflowed())
        Fail(std::string("SampleGameConfiguration.") + method + " is called with too many arguments");
    // A managed exception comes back through this pointer and would go unnoticed if it were not
    // checked.
    MonoException* exception = nullptr;
    call.InvokeNoResult(&exception);
    if (exception != nullptr)
        Fail(std::string("SampleGameConfiguration.") + method + " threw");
}

// Nine significant digits are enough to read back the same float: 0.1f becomes "0.100000001 ". The
// space after each number lets texts be joined as they are, as ColorsText does.
std::string NumbersText(std::initializer_list<float> values)
{
    std::string numbers;
    for (float value : values)
    {
        char number[32];
        std::snprintf(number, sizeof(number), "%.9g ", value);
        numbers += number;
    }
    return numbers;
}

std::string ColorsText(std::initializer_list<ColorRGBA> colors)
{
    std::string numbers;
    for (const ColorRGBA& color : colors)
        numbers += NumbersText({color.r, color.g, color.b, color.a});
    return numbers;
}

// Takes the components off from the back. Each is read before its entry is popped, and loses its
// link to the game object before it is deleted, so neither side still refers to the other.
void DeleteGameObject(GameObject* gameObject)
{
    while (gameObject->GetComponentCount() > 0)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(gameObject->GetComponentCount() - 1);
        gameObject->GetComponentContainerInternal().pop_back();
        component->SetGameObjectInternal(nullptr);
        Object::Delete(component);
    }
    Object::Delete(gameObject);
}

// Adds four vertices of its own per face, so that neighbouring faces keep separate normals and
// texture coordinates. With normal (0,0,1), u (1,0,0), v (0,1,0) and scale 1, the first corner
// lies at (-1,-1,1) with uv (0,0).
void MeshParts::AddFace(const Vector3f& normal, const Vector3f& u, const Vector3f& v, float scale)
{
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // Indices count from the mesh's start: the second face begins at 4 and gives 4, 5, 6, 4, 6, 7
    // in the first order. Being 16 bits wide, they reach 65,536 vertices, or 16,384 faces.
    const uint16_t first = static_cast<uint16_t>(positions.size());
    for (const auto& corner : corners)
    {
        positions.push_back((normal + u * corner[0] + v * corner[1]) * scale);
        normals.push_back(normal);
        uvs.emplace_back((corner[0] + 1.0f) * 0.5f, (corner[1] + 1.0f) * 0.5f);
    }
    // When u x v points against the normal, the second order swaps two corners of each triangle,
    // so the winding agrees with the normal for either handedness of u and v.
    const bool outward = Dot(Cross(u, v), normal) > 0.0f;
    const uint16_t order[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 2, 1, 0, 3, 2}};
    for (uint16_t index : order[outward ? 0 : 1])
        indices.push_back(static_cast<uint16_t>(first + index));
}

// One count serves the three vertex arrays, so they must be equally long; AddFace keeps them so.
void MeshParts::SetOn(Mesh& mesh, const char* failure) const
{
    const uint32_t count = static_cast<uint32_t>(positions.size());
    mesh.SetVertices(positions.data(), count);
    mesh.SetNormals(normals.data(), count);
    mesh.SetUVVector2(0, uvs.data(), count);
    if (!mesh.SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, kMeshTopologyTriangles, true, 0))
        Fail(failure);
}

// Six faces give 24 vertices and 36 indices. With unit normals and axes the cube runs from -1 to
// 1, an edge of 2.
Mesh* MakeLitCubeMesh(const SceneConstants& scene)
{
    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Cube");
    MeshParts parts;
    for (int face = 0; face < 6; ++face)
        parts.AddFace(scene.faceNormal[face], scene.faceU[face], scene.faceV[face], 1.0f);
    parts.SetOn(*mesh, "cannot make the drawn cube's mesh");
    return mesh;
}

Texture2D* MakeWhiteTexture()
{
    Texture2D* texture = Make<Texture2D>();
    texture->SetName("White");
    // The image data is checked too, because the texel is written straight through its pointer
    // below.
    if (!texture->InitTexture(1, 1, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0) || texture->GetImageData() == nullptr)
        Fail("cannot make the ground's texture");
    uint8_t* texel = const_cast<uint8_t*>(texture->GetImageData()->GetData());
    texel[0] = texel[1] = texel[2] = texel[3] = 255;
    TextureSettings& settings = texture->GetSettingsForWrite();
    settings.filterMode = 0;
    return texture;
}

Texture2D* MakeCheckerTexture(const SceneConstants& scene)
{
    Texture2D* texture = Make<Texture2D>();
    texture->SetName("Checker");
    const int32_t size = scene.textureSize;
    if (!texture->InitTexture(size, size, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0) || texture->GetImageData() == nullptr)
        Fail("cannot make the checker texture");
    uint8_t* texels = const_cast<uint8_t*>(texture->GetImageData()->GetData());
    // Clamps before scaling, since a value such as 1.2 would become 306 and wrap to 50 in a byte.
    // Rounds to the nearest step: 0.5 gives 128.
    const auto unorm = [](float value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); };
    for (int32_t y = 0; y < size; ++y)
    {
        for (int32_t x = 0; x < size; ++x)
        {
            // Neighbours in a row or column differ in the parity of x + y, so the two colours
            // alternate. In a texture 4 wide, texel (1, 2) takes colour 1 and starts at byte 4 *
            // (2 * 4 + 1) = 36.
            const ColorRGBA& color = scene.textureColors[(x + y) % 2];
            uint8_t* texel = texels + 4 * (y * size + x);
            texel[0] = unorm(color.r);
            texel[1] = unorm(color.g);
            texel[2] = unorm(color.b);
            texel[3] = unorm(color.a);
        }
    }
    TextureSettings& settings = texture->GetSettingsForWrite();
    settings.filterMode = 0;
    settings.wrapU = 0;
    settings.wrapV = 0;
    settings.wrapW = 0;
    return texture;
}

Material* MakeLitMaterial(const char* name, Shader& shader, Texture& texture, const ColorRGBA& color)
{
    Material* material = Make<Material>();
    material->SetName(name);
    material->SetShader(&shader);
    MorixPropertySheet& saved = material->GetSavedProperties();
    // Has to come before the two entries below, which it would otherwise remove; the sheet then
    // holds just the colour and the texture set here.
    saved.Clear();
    saved.m_Colors[FastPropertyName("_Color").GetId()] = color;
    MorixTexEnv env;
    env.m_Texture = &texture;
    env.m_Scale = Vector2f(1.0f, 1.0f);
    env.m_Offset = Vector2f(0.0f, 0.0f);
    saved.m_TexEnvs[FastPropertyName("_MainTex").GetId()] = env;
    return material;
}
} // namespace morix
