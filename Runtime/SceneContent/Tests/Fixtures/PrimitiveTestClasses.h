/*
 * Lets code that asks for classes by engine name, and for built-in resources, run in a test with
 * nothing real behind it. The probe classes enter the class registry through a start-up entry. A
 * test then constructs a RecordingCreationServices, fills its builtins and defaultMaterial, runs
 * the code and compares calls with the expected text. The installed hooks are static functions
 * without a context argument, so they find the live recorder through s_Current.
 */
#pragma once
// Small classes registered under the engine names that primitives and camera lookups use
// (mesh filter and renderers, the 3D colliders, the camera, meshes and materials), built on the
// requirement probes so their resets and awakes land in RequirementEventLog. Also recorders
// standing in for the layers that install the creation records and the physics interface.

#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreationServices.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/RequirementTestClasses.h"

namespace morix::test
{
// The tags are declared but never defined: they serve only as template arguments, making each
// probe below a distinct type with its own static type record.
struct MeshFilterTag;
struct RendererTag;
struct MeshRendererTag;
struct SphereColliderTag;
struct CapsuleColliderTag;
struct BoxColliderTag;
struct MeshColliderTag;
struct CameraTag;
struct MeshTag;
struct MaterialTag;
using MeshFilterProbe = RequirementProbe<MeshFilterTag, Component>;
using RendererProbe = RequirementProbe<RendererTag, Component>;
using MeshRendererProbe = RequirementProbe<MeshRendererTag, Component>;
using SphereColliderProbe = RequirementProbe<SphereColliderTag, Component>;
using CapsuleColliderProbe = RequirementProbe<CapsuleColliderTag, Component>;
using BoxColliderProbe = RequirementProbe<BoxColliderTag, Component>;
using MeshColliderProbe = RequirementProbe<MeshColliderTag, Component>;
using CameraProbe = RequirementProbe<CameraTag, ProbeBehaviour>;
using MeshProbe = RequirementProbe<MeshTag, NamedObject>;
using MaterialProbe = RequirementProbe<MaterialTag, NamedObject>;

namespace primitive_detail
{
inline void RegisterPrimitiveTestClasses()
{
    using requirement_detail::RegisterProbe;
    TypeRecord* component = &Component::s_TypeRecord;
    TypeRecord* collider = &ColliderProbe::s_TypeRecord;
    RegisterProbe<MeshFilterProbe>("MeshFilter", component, 779701, false);
    RegisterProbe<RendererProbe>("Renderer", component, 779702, true);
    // The registered parent is RendererProbe although the alias is built on Component. The type
    // record is what makes a MeshRenderer count as a Renderer, so cast to Component rather than to
    // RendererProbe.
    RegisterProbe<MeshRendererProbe>("MeshRenderer", &RendererProbe::s_TypeRecord, 779703, false);
    RegisterProbe<SphereColliderProbe>("SphereCollider", collider, 779704, false);
    RegisterProbe<CapsuleColliderProbe>("CapsuleCollider", collider, 779705, false);
    RegisterProbe<BoxColliderProbe>("BoxCollider", collider, 779706, false);
    RegisterProbe<MeshColliderProbe>("MeshCollider", collider, 779707, false);
    RegisterProbe<CameraProbe>("Camera", &Behaviour::s_TypeRecord, 779708, false);
    RegisterProbe<MeshProbe>("Mesh", &NamedObject::s_TypeRecord, 779709, false);
    RegisterProbe<MaterialProbe>("Material", &NamedObject::s_TypeRecord, 779710, false);
}

// Being inline, this is one object however many test sources include the header.
inline TestClassRegistration s_PrimitiveTestClassesRegistration(&RegisterPrimitiveTestClasses);
} // namespace primitive_detail

// Installs the creation records and the physics interface for its lifetime and records
// every call as text: "mesh <filter class> <id>", "material <renderer class> <id> <slot>",
// "builtin <class> <name>", "capsule height <value>". The records it replaced come back after.
class RecordingCreationServices
{
public:
    // The initialisers save the installed pointers before the body replaces them, and s_Current is
    // set first so that no hook can run without a recorder.
    RecordingCreationServices()
        : m_SavedLookup(GetBuiltinResourceLookup())
        , m_SavedServices(GetGameObjectCreationServices())
        , m_SavedPhysics(GetPhysicsInterface())
    {
        s_Current = this;
        SetBuiltinResourceLookup(&kLookup);
        SetGameObjectCreationServices(&kServices);
        SetPhysicsInterface(&kPhysics);
    }
    // Puts the old records back before clearing s_Current, which the hooks dereference unchecked.
    // Keep one recorder alive at a time, since s_Current goes to null and not to an earlier
    // recorder.
    ~RecordingCreationServices()
    {
        SetBuiltinResourceLookup(m_SavedLookup);
        SetGameObjectCreationServices(m_SavedServices);
        SetPhysicsInterface(m_SavedPhysics);
        s_Current = nullptr;
    }
    RecordingCreationServices(const RecordingCreationServices&) = delete;
    RecordingCreationServices& operator=(const RecordingCreationServices&) = delete;

    // Searched in order, so the first entry with a matching name wins. The objects are not owned
    // and stay the test's to delete.
    std::vector<std::pair<std::string, Object*>> builtins;
    Object* defaultMaterial = nullptr;
    std::vector<std::string> calls;

private:
    // Logs before searching, so a failed lookup shows up too. With one entry named "Cube", asking
    // for "Cube" returns its object and asking for "Ball" returns null, and both are logged. The
    // type is logged but not compared.
    static Object* GetBuiltin(const TypeRecord* type, const char* name)
    {
        s_Current->calls.push_back(std::string("builtin ") + type->className + " " + name);
        for (auto& [resourceName, object] : s_Current->builtins)
            if (resourceName == name)
                return object;
        return nullptr;
    }
    static void SetSharedMesh(Component& meshFilter, InstanceID mesh)
    {
        s_Current->calls.push_back(std::string("mesh ") + meshFilter.GetTypeRecord()->className + " " + std::to_string(mesh));
    }
    // The one hook that logs nothing; its result shows only if its ID later appears in a
    // "material" entry.
    static Object* GetDefault() { return s_Current->defaultMaterial; }
    static void SetMaterialID(Component& renderer, InstanceID material, int slot)
    {
        s_Current->calls.push_back(std::string("material ") + renderer.GetTypeRecord()->className + " " + std::to_string(material) + " " +
                                   std::to_string(slot));
    }
    // std::to_string prints six decimals, so a height of 2 gives "capsule height 2.000000 on
    // CapsuleCollider".
    static void SetCapsuleHeight(Component& capsuleCollider, float height)
    {
        s_Current->calls.push_back(std::string("capsule height ") + std::to_string(height) + " on " +
                                   capsuleCollider.GetTypeRecord()->className);
    }

    static constexpr BuiltinResourceLookup kLookup = {&GetBuiltin};
    static constexpr GameObjectCreationServices kServices = {&SetSharedMesh, &GetDefault, &SetMaterialID};
    static constexpr PhysicsModuleInterface kPhysics = {.SetCapsuleColliderHeight = &SetCapsuleHeight};
    static inline RecordingCreationServices* s_Current = nullptr;
    const BuiltinResourceLookup* m_SavedLookup;
    const GameObjectCreationServices* m_SavedServices;
    const PhysicsModuleInterface* m_SavedPhysics;
};
} // namespace morix::test
