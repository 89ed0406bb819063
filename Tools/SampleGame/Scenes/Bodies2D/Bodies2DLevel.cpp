#include <cmath>
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/GlobalGameManagers.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Joints/ZezuzOriro2D.h"
#include "Modules/Physics2D/Materials/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Settings/Physics2DSettings.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/Bodies2D/Bodies2DEntry.h"

namespace morix
{
namespace Bodies2DLevel
{

// The scene's script, on its boxes and its stepper.
void AddScripts(ListedLevel& level) { level.AddScript("SamplePhysics2D", "2D physics"); }

// A listed scene as level<buildIndex> with its shared assets' preload data
// ("sharedassets<buildIndex>.assets", listing nothing): its "Main Camera", its lights, the ground
// and cubes of the lit shader (each its own material, the checker texture or one white texel),
// the "Instanced Cubes" game object whose script draws the instanced cubes, the skinned ribbon
// ("Rig" holding "Bone 0" and "Bone 1", turned by the bone script, and "Ribbon", the skinned mesh
// renderer of the ribbon mesh in the lit shader with one white texel), the cube room (its six
// walls, the disabled "Cube Camera" whose script renders them into the scene's cube render
// texture once, and the cube sky material showing that texture), the "Second Camera" of two
// views whose script on the "Main Camera" sets them up, its lightmap settings and its
// render settings (flat ambient light, no fog; no sky unless the room's: the camera clears to
// its background colour).
// The scene's 2D physics (ListedBodies2D), in the list's order: each box a game object at its
// start pose with its Rigidbody2D (dynamic boxes) ahead of its BoxCollider2D, so that the body
// exists when the collider makes its fixture; the collider the unit square's size 2 x 2 under
// the transform's scale (the half size, and the depth the cube is drawn with), a material of
// its own; the hinge about its world point to the static world; the drawn cube in its colour
// (not the trigger); the script on each dynamic box and, last, on the stepper that takes the
// world through the scene's frames. The behaviours come back for their script references.
void AddBodies(ListedLevel& level)
{
    const ListedScene& listed = level.listed;
    const ListedBodies2D& physics = *listed.Find<ListedBodies2D>();
    const auto configure = [&](MonoBehaviour& behaviour, int32_t stepsPerFrame, const Vector2f& velocity) {
        ManagedMethodCall call = ConfigurationCall("ConfigurePhysics2D");
        call.Arguments().AddObject(behaviour.GetInstance());
        call.Arguments().AddInt(stepsPerFrame);
        call.Arguments().AddFloat(physics.step);
        call.Arguments().AddInt(listed.frames);
        call.Arguments().AddFloat(velocity.x);
        call.Arguments().AddFloat(velocity.y);
        RunConfiguration(call, "ConfigurePhysics2D");
    };
    for (const ListedBody2D& entry : physics.bodies)
    {
        GameObject* gameObject = level.MakeGameObject(entry.name.c_str());
        Transform& transform = level.TransformOf(*gameObject);
        transform.SetLocalPosition(Vector3f(entry.position.x, entry.position.y, 0.0f));
        transform.SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(entry.angle * 0.5f), std::cos(entry.angle * 0.5f)));
        transform.SetLocalScale(Vector3f(entry.halfSize.x, entry.halfSize.y, entry.depth));
        if (!entry.trigger)
            ListedLevel::AddMeshRenderer(*gameObject, level.meshes.litCube,
                                         *level.LitMaterial(("Body " + entry.name).c_str(), "white", entry.color), false, false);
        Rigidbody2D* body = nullptr;
        if (!entry.isStatic)
        {
            body = Make<Rigidbody2D>();
            gameObject->AppendComponentPair(body);
            body->SetBodyType(kRigidbodyType2DDynamic);
            body->SetDrag(entry.linearDrag);
            body->SetAngularDrag(entry.angularDrag);
            if (entry.bullet)
                body->SetCollisionDetectionMode(kCollisionDetectionMode2DContinuous);
        }
        BoxCollider2D* collider = Make<BoxCollider2D>();
        gameObject->AppendComponentPair(collider);
        collider->SetSize(Vector2f(2.0f, 2.0f));
        collider->SetIsTrigger(entry.trigger);
        if (!entry.trigger)
        {
            PhysicsMaterial2D* material = Make<PhysicsMaterial2D>();
            material->SetName(("Body " + entry.name).c_str());
            material->SetFriction(entry.friction);
            material->SetBounciness(entry.bounciness);
            level.Own(*material);
            level.Add(*material, "the 2D material of " + entry.name);
            collider->SetSharedMaterial(material->GetInstanceID());
        }
        if (entry.hasHinge)
        {
            // The own anchor in the body's unscaled space, the connected one in the world's.
            const float c = std::cos(entry.angle), s = std::sin(entry.angle);
            const Vector2f offset(entry.hinge.x - entry.position.x, entry.hinge.y - entry.position.y);
            ZezuzOriro2D* hinge = Make<ZezuzOriro2D>();
            gameObject->AppendComponentPair(hinge);
            hinge->SetAutoConfigureConnectedAnchor(false);
            hinge->SetAnchor(Vector2f((c * offset.x + s * offset.y) / entry.halfSize.x, (-s * offset.x + c * offset.y) / entry.halfSize.y));
            hinge->SetConnectedAnchor(entry.hinge);
        }
        if (body != nullptr)
            configure(*level.AddBehaviour(*gameObject, "SamplePhysics2D", "2D physics script"), 0, entry.velocity);
    }
    configure(*level.AddBehaviour(*level.MakeGameObject("Physics2D Stepper"), "SamplePhysics2D", "2D physics stepper"),
              physics.stepsPerFrame, Vector2f());
}

// The project's 2D settings: those a listed scene's 2D physics asks for (one set for every
// scene: the settings are the project's).
void WriteSettings(int32_t slot, Object& manager, const SceneConstants& constants)
{
    if (slot != kManagerSlotPhysics2DSettings)
        return;
    Physics2DSettings& settings = static_cast<Physics2DSettings&>(manager);
    const ListedBodies2D* asked = nullptr;
    for (const ListedScene& listed : constants.scenes)
        if (const ListedBodies2D* found = listed.Find<ListedBodies2D>())
        {
            const ListedBodies2D& physics = *found;
            if (asked != nullptr && (asked->gravity != physics.gravity || asked->velocityIterations != physics.velocityIterations ||
                                     asked->positionIterations != physics.positionIterations))
                Fail("the listed scenes ask for different 2D settings: " + listed.name);
            asked = &physics;
        }
    if (asked != nullptr)
    {
        settings.SetGravity(asked->gravity);
        settings.SetVelocityIterations(asked->velocityIterations);
        settings.SetPositionIterations(asked->positionIterations);
    }
}
} // namespace Bodies2DLevel

const SceneKindWriting kBodies2DWriting = {
    .scripts = Bodies2DLevel::AddScripts,
    .afterCubes = Bodies2DLevel::AddBodies,
    .assembly = "MorixEngine.Physics2DModule.dll",
    .manager = Bodies2DLevel::WriteSettings,
};
} // namespace morix
