/*
 * Builds the objects that the builder's options add to scene 0 and hands them to the scene's file
 * writer. Each Add function makes a game object, appends its transform first and its other
 * components after, sets their values, and then adds the object and its components to the writer
 * one by one, where a result of 0 ends in Fail. Scripted objects go through AddWatcherScript
 * first, because their behaviours need both the script it makes and the options it fills in. The
 * physics and 2D functions leave their game objects in FirstScene, while the animated object and
 * the managers' probe are held in locals only. The null checks rely on Fail not returning, since
 * the lines after them use the pointers.
 */
#include "Tools/SampleGame/Builder/FirstLevel.h"

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/Assets/AnimatorOverrideController.h"
#include "Modules/Animation/Assets/AvatarMask.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Constants/BlendTreeConstant.h"
#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Modules/Animation/Constants/ControllerConstantBuilders.h"
#include "Modules/Animation/Constants/StateMachineBuilders.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstant.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstantBuilder.h"
#include "Modules/Animation/PropertyBinding/AnimationBindingManager.h"
#include "Modules/Animation/Values/ValueArray.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Colliders/MeshCollider.h"
#include "Modules/Physics/Joints/CharacterJoint.h"
#include "Modules/Physics/Joints/HingeJoint.h"
#include "Modules/Physics/Joints/SpringJoint.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Vehicles/WheelCollider.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/SampleGame/Builder/StoredController.h"

namespace morix
{
namespace
{
// A watcher script of the game's assembly written into the first scene; the options name it as
// the script of the behaviours that run it.
MonoScript* AddWatcherScript(MonoManager& manager, AssetFileWriter& writer, const char* className, const char* what,
                             AssetFileObjectOptions& options)
{
    // The empty string is the namespace: the class is looked up by its bare name in the game's
    // assembly, so a script class moved into a namespace is no longer found here and the build
    // stops.
    MonoClass* watcherClass = manager.FindClassInAssembly(className, "", kGameAssembly);
    if (watcherClass == nullptr)
        Fail(std::string("the game's ") + what + " is missing from Assembly-CSharp.dll");
    MonoScript* script = CreateMonoScriptForClass(watcherClass);
    // The script has to be stored first, because the reference is made from the path ID that
    // storing returns. The index ends up in the caller's options, which must be passed along when
    // the behaviour running this script is added to the writer.
    const int64_t scriptPathID = StoreScript(*script, writer, what);
    options.scriptTypeIndex = AddStoredScriptReference(writer, scriptPathID);
    return script;
}

// A looping clip of three dense curves on the local position of "AnimatedArm": two frames one
// second apart (from, then to), linear between them.
AnimationClip* MakeArmClip(const char* name, const Vector3f& from, const Vector3f& to)
{
    // Everything the clip refers to is allocated from the clip's own block allocator, so that the
    // curve data lasts as long as the clip and not just for this call.
    AnimationClip* clip = Make<AnimationClip>();
    clip->SetName(name);
    BlockBlobAllocator& blocks = clip->GetBlockAllocator();
    Clip* curves = CreateClip(blocks);
    if (curves == nullptr)
        Fail(std::string("cannot make the clip ") + name);
    // Frame 1 lies at 1 / sample rate = 1 second. The three curves are the x, y and z of one
    // position, in that order.
    DenseClip& dense = curves->m_DenseClip;
    dense.m_FrameCount = 2;
    dense.m_CurveCount = 3;
    dense.m_SampleRate = 1.0f;
    dense.m_BeginTime = 0.0f;
    // The samples run frame by frame, so curve c of frame f is at f * 3 + c. For "ArmSwing" the
    // array is 0, 1, 0, 2, 1, 4: index 5 is z at frame 1, which is 4, and halfway through the
    // second the arm is at (1, 1, 2). The array is a local, so it is copied into the clip's
    // allocator before the dense clip points at it.
    const float frames[6] = {from.x, from.y, from.z, to.x, to.y, to.z};
    auto* samples = static_cast<float*>(blocks.Allocate(sizeof(frames), alignof(float)));
    std::copy(std::begin(frames), std::end(frames), samples);
    dense.m_SampleArray.Assign(samples, 6);
    ClipMuscleConstant* muscle = CreateClipMuscleConstant(curves, blocks);
    if (muscle == nullptr)
        Fail(std::string("cannot make the muscle clip of ") + name);
    // No muscle channel: the curves are generic.
    for (int32_t& entry : muscle->m_IndexArray)
        entry = -1;
    // The range has to agree with the dense curves: two frames at one frame per second end at 1.0.
    // A change of the frame count or the sample rate above needs a new stop time here.
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = 1.0f;
    muscle->m_LoopTime = true;
    clip->SetMuscleClip(muscle, 4096);
    // One position binding covers all three curves. Its path is relative to the object holding the
    // Animator, so it must equal the name AddAnimatedObject gives the child; with another name the
    // curves would find no transform to move.
    GenericBinding binding;
    CreateTransformBinding(String("AnimatedArm"), kTransformPropertyPosition, binding);
    clip->GetBindingConstant().genericBindings.push_back(binding);
    return clip;
}

// "ArmController": one layer, one state machine, the state "Raise" playing the clip.
AnimatorController* MakeArmController(const AnimationClip& clip)
{
    // The constants below are built in this local allocator and go away with it on return.
    // ReadBackController therefore has to run while it is alive, and no pointer into it may be
    // kept by the caller.
    LinearBlobAllocator allocator(kMemTempAlloc);
    // The clip index 0 refers to the single entry put into the stored clips further down.
    BlendTreeConstant* tree = CreateSingleClipBlendTree(0, allocator);
    StateConstant settings;
    // The lengths count the characters without the terminator: 5 for "Raise" and 16 for "Base
    // Layer.Raise" (10 for the layer, the dot, and 5 for the state). A renamed state needs new
    // lengths as well, or the hash covers the wrong bytes.
    settings.m_NameID = ComputeCrc32("Raise", 5);
    settings.m_PathID = ComputeCrc32("Base Layer.Raise", 16);
    settings.m_Loop = true;
    StateConstant* state = CreateStateConstant(0, nullptr, 1, &tree, settings, allocator);
    StateMachineConstant* machine = CreateStateMachineConstant(1, &state, 0, nullptr, 0, nullptr, 0, 1, allocator);
    LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
    ValueArrayConstant* values = ValueArrayConstantAllocFromTypes(nullptr, 0, allocator);
    // There are no parameters, so the value array has no entries. If it could not be made, the
    // defaults stay null instead of being made from a null reference.
    ValueArray* defaults = values != nullptr ? ValueArrayAlloc(*values, allocator) : nullptr;
    StoredAnimatorController stored;
    stored.name = "ArmController";
    stored.allocator = &allocator;
    stored.constant = CreateControllerConstant(1, &layer, 1, &machine, values, defaults, allocator);
    if (stored.constant == nullptr)
        Fail("cannot build the arm controller's constant");
    // Each hash is stored beside the text it was computed from, so the strings here must stay the
    // same as those hashed above.
    stored.names.emplace_back().first = settings.m_NameID;
    stored.names.back().second = "Raise";
    stored.names.emplace_back().first = settings.m_PathID;
    stored.names.back().second = "Base Layer.Raise";
    // The clip is referred to by its instance ID alone, so it has to exist before the controller
    // is made.
    stored.clips.emplace_back().m_InstanceID = clip.GetInstanceID();
    return ReadBackController(stored, allocator);
}

// The animation assets of the animated object: the clip "ArmRaise" (the arm from one unit to
// three units up) in "ArmController"'s state, "ArmOverride" over that controller playing
// "ArmSwing" (the arm from (0, 1, 0) to (2, 1, 4)) in its place, and "ArmMask" (the head and
// left arm off; the paths of the hierarchy, the arm's weighted 0.5). The Animator plays the
// override controller, so that its binding table is the one built over the effective clips.
void AddAnimatorAssets(AssetFileWriter& writer, Animator& animator, Transform& root)
{
    AnimationClip* raise = MakeArmClip("ArmRaise", Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 3.0f, 0.0f));
    AnimationClip* swing = MakeArmClip("ArmSwing", Vector3f(0.0f, 1.0f, 0.0f), Vector3f(2.0f, 1.0f, 4.0f));
    // The order follows the references: the controller needs the ID of "ArmRaise", and the
    // override controller needs the controller's ID before SetClip can name one of that
    // controller's clips to replace.
    AnimatorController* controller = MakeArmController(*raise);
    AnimatorOverrideController* overrideController = Make<AnimatorOverrideController>();
    overrideController->SetName("ArmOverride");
    overrideController->SetAnimatorController(controller->GetInstanceID());
    overrideController->SetClip(raise->GetInstanceID(), swing->GetInstanceID(), true);
    // The controller has one clip, so the override's list must have exactly one entry, and that
    // entry must be "ArmSwing". A list still holding "ArmRaise" would mean that the override had
    // not taken hold.
    if (overrideController->GetClipList().size() != 1 || overrideController->GetClipList()[0].m_InstanceID != swing->GetInstanceID())
        Fail("the arm's override controller does not play its override");
    AvatarMask* mask = Make<AvatarMask>();
    mask->SetName("ArmMask");
    mask->SetHumanoidBodyPartActive(2, false);
    mask->SetHumanoidBodyPartActive(5, false);
    // The path is added with the children, which gives two entries: index 0 for the root and index
    // 1 for the arm. This needs the arm to be in the root's child list already. The count is
    // checked because the weight below is set by index.
    mask->AddTransformPath(root, true);
    if (mask->GetTransformCount() != 2)
        Fail("the arm's mask misses its paths");
    mask->SetTransformWeight(1, 0.5f);
    animator.SetRuntimeAnimatorController(overrideController);
    // "ArmRaise" and "ArmController" are added although the Animator plays neither directly: the
    // override controller refers to both by ID. The first failing call stops the chain, so the
    // later assets are not added after it.
    if (writer.AddObject(*raise) == 0 || writer.AddObject(*swing) == 0 || writer.AddObject(*controller) == 0 ||
        writer.AddObject(*overrideController) == 0 || writer.AddObject(*mask) == 0)
        Fail("cannot add the animation assets");
}
} // namespace

// The body has a transform and a Rigidbody2D but no collider, so nothing in the scene can stop its
// fall from y = 10. That sets it apart from the box of AddContacts2DScene, which is there to touch
// things.
void AddBody2D(FirstScene& scene, AssetFileWriter& writer)
{
    scene.body2DObject = Make<GameObject>();
    scene.body2DObject->SetName("Body2D");
    scene.body2DObject->SetIsActiveInternal(true);
    scene.body2DTransform = Make<Transform>();
    scene.body2DObject->AppendComponentPair(scene.body2DTransform);
    scene.body2DTransform->SetLocalPosition(Vector3f(0.0f, 10.0f, 0.0f));
    scene.body2D = Make<Rigidbody2D>();
    scene.body2DObject->AppendComponentPair(scene.body2D);
    if (writer.AddObject(*scene.body2DObject) == 0 || writer.AddObject(*scene.body2DTransform) == 0 || writer.AddObject(*scene.body2D) == 0)
        Fail("cannot add the 2D body");
}

// "Animated" at (0, 0, 3) with its Animator and the child "AnimatedArm" one unit above it; the
// Animator plays the animation assets (AddAnimatorAssets).
void AddAnimatedObject(AssetFileWriter& writer)
{
    GameObject* animated = Make<GameObject>();
    animated->SetName("Animated");
    animated->SetIsActiveInternal(true);
    Transform* animatedTransform = Make<Transform>();
    animated->AppendComponentPair(animatedTransform);
    animatedTransform->SetLocalPosition(Vector3f(0.0f, 0.0f, 3.0f));
    Animator* animator = Make<Animator>();
    animated->AppendComponentPair(animator);
    GameObject* arm = Make<GameObject>();
    arm->SetName("AnimatedArm");
    arm->SetIsActiveInternal(true);
    Transform* armTransform = Make<Transform>();
    arm->AppendComponentPair(armTransform);
    // Both clips begin at this same local position, so the arm does not jump when playback starts.
    // With the parent at (0, 0, 3) its world position is (0, 1, 3).
    armTransform->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
    // The link is set by hand from both ends, the child's parent and the parent's child list. The
    // mask built in AddAnimatorAssets walks the hierarchy, so both have to be in place before the
    // call below.
    armTransform->SetParentInternal(animatedTransform);
    animatedTransform->GetChildrenInternal().push_back(armTransform);
    AddAnimatorAssets(writer, *animator, *animatedTransform);
    if (writer.AddObject(*animated) == 0 || writer.AddObject(*animatedTransform) == 0 || writer.AddObject(*animator) == 0 ||
        writer.AddObject(*arm) == 0 || writer.AddObject(*armTransform) == 0)
        Fail("cannot add the animated object");
}

// The physics scene of --physics-bodies, made and written into the first scene: the static
// ground, the trigger zone and the falling box with its rigid body and watcher script.
void AddPhysicsScene(FirstScene& scene, MonoManager& manager, AssetFileWriter& writer, bool meshGround)
{
    // Stays null without the option, and the loop below then gives the ground a box collider like
    // the other two objects.
    Mesh* groundMesh = nullptr;
    if (meshGround)
    {
        groundMesh = Make<Mesh>();
        groundMesh->SetName("PhysicsGroundMesh");
        // The quad is the top face of a unit cube, so the ground's transform treats it like the
        // box it replaces: y = 0.5 * 1 - 0.5 = 0, and x and z run from -10 to 10. The falling box
        // lands at the same height with either collider.
        const Vector3f corners[] = {{-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}};
        // Both triangles are wound so that their normals point up, towards the falling box. For 0,
        // 2, 1 the edges (1, 0, 1) and (1, 0, 0) have the cross product (0, 1, 0).
        const uint32_t triangles[] = {0, 2, 1, 0, 3, 2};
        groundMesh->SetVertices(corners, 4);
        if (!groundMesh->SetIndices(triangles, 6, 0, kMeshTopologyTriangles, true, 0) || writer.AddObject(*groundMesh) == 0)
            Fail("cannot add the physics ground mesh");
    }
    struct Node
    {
        const char* name;
        Vector3f position;
        Vector3f scale;
    };
    // The heights make the box meet the zone before the ground. The ground's top is at 0, the zone
    // spans 2 to 3, and the box's underside starts at 4.5: it enters the zone after falling 1.5
    // units and reaches the ground after 4.5. Keep the three in one column if they are moved.
    const Node nodes[3] = {{"PhysicsGround", Vector3f(0.0f, -0.5f, 0.0f), Vector3f(20.0f, 1.0f, 20.0f)},
                           {"PhysicsZone", Vector3f(0.0f, 2.5f, 0.0f), Vector3f(4.0f, 1.0f, 4.0f)},
                           {"PhysicsBox", Vector3f(0.0f, 5.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)}};
    AssetFileObjectOptions watcherOptions;
    scene.physicsWatcherScript = AddWatcherScript(manager, writer, "SamplePhysicsWatcher", "physics watcher", watcherOptions);
    for (int i = 0; i < 3; ++i)
    {
        GameObject* gameObject = Make<GameObject>();
        scene.physicsObjects[i] = gameObject;
        gameObject->SetName(nodes[i].name);
        gameObject->SetIsActiveInternal(true);
        Transform* transform = Make<Transform>();
        gameObject->AppendComponentPair(transform);
        // The colliders keep their default size, so the scale alone gives each object its extent.
        transform->SetLocalPositionRotationScale(nodes[i].position, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), nodes[i].scale);
        Collider* collider = nullptr;
        if (i == 0 && groundMesh != nullptr)
        {
            MeshCollider* meshCollider = Make<MeshCollider>();
            gameObject->AppendComponentPair(meshCollider);
            meshCollider->SetSharedMesh(groundMesh->GetInstanceID());
            collider = meshCollider;
        }
        else
        {
            collider = Make<BoxCollider>();
            gameObject->AppendComponentPair(collider);
            // Only the zone is a trigger: it reports the box passing through without holding it
            // up.
            collider->SetIsTrigger(i == 1);
        }
        Rigidbody* body = nullptr;
        // Only the box gets a rigid body; the ground and the zone stay static colliders. The
        // watcher sits on the box because that object takes part in both the trigger and the
        // ground contact.
        if (i == 2)
        {
            body = Make<Rigidbody>();
            gameObject->AppendComponentPair(body);
            body->SetInterpolation(kRigidbodyInterpolate);
            scene.physicsWatcher = AddScriptBehaviour(*gameObject, *scene.physicsWatcherScript, "physics watcher");
        }
        // The watcher is kept in the scene rather than in a local of the loop, so the index test
        // ties its writing to the box. It is the one object here added with the options, which
        // carry its script's index.
        if (writer.AddObject(*gameObject) == 0 || writer.AddObject(*transform) == 0 || writer.AddObject(*collider) == 0 ||
            (body != nullptr && writer.AddObject(*body) == 0) ||
            (scene.physicsWatcher != nullptr && i == 2 && writer.AddObject(*scene.physicsWatcher, watcherOptions) == 0))
            Fail(std::string("cannot add ") + nodes[i].name);
    }
    // The probe runs another script, so it needs options of its own; those of the watcher would
    // name the wrong script.
    AssetFileObjectOptions probeOptions;
    scene.physicsProbeScript = AddWatcherScript(manager, writer, "SamplePhysicsProbe", "physics probe", probeOptions);
    GameObject* probe = Make<GameObject>();
    scene.physicsProbeObject = probe;
    probe->SetName("PhysicsProbe");
    probe->SetIsActiveInternal(true);
    Transform* probeTransform = Make<Transform>();
    probe->AppendComponentPair(probeTransform);
    MonoBehaviour* probeBehaviour = AddScriptBehaviour(*probe, *scene.physicsProbeScript, "physics probe");
    if (writer.AddObject(*probe) == 0 || writer.AddObject(*probeTransform) == 0 || writer.AddObject(*probeBehaviour, probeOptions) == 0)
        Fail("cannot add PhysicsProbe");
}

// The jointed bodies of --physics-joints, made and written into the first scene.
void AddPhysicsJoints(FirstScene& scene, AssetFileWriter& writer)
{
    const char* names[3] = {"PhysicsHinge", "PhysicsBob", "PhysicsLimb"};
    const Vector3f positions[3] = {Vector3f(6.0f, 5.0f, 0.0f), Vector3f(-6.0f, 3.9f, 0.0f), Vector3f(11.0f, 5.0f, 0.0f)};
    for (int i = 0; i < 3; ++i)
    {
        GameObject* gameObject = Make<GameObject>();
        scene.physicsJointObjects[i] = gameObject;
        gameObject->SetName(names[i]);
        Transform* transform = Make<Transform>();
        gameObject->AppendComponentPair(transform);
        transform->SetLocalPosition(positions[i]);
        Rigidbody* body = Make<Rigidbody>();
        gameObject->AppendComponentPair(body);
        // The hinged body is the only one without gravity, so its weight does not pull it away
        // from the angle its spring aims at.
        body->SetUseGravity(i != 0);
        Joint* joint = nullptr;
        if (i == 0)
        {
            HingeJoint* hinge = Make<HingeJoint>();
            hinge->SetAxis(Vector3f(0.0f, 0.0f, 1.0f));
            // Spring 20, damper 8 and target angle 30 degrees, about the z axis set above. The
            // spring has no effect until it is switched on by the next call.
            hinge->SetSpring(JointSpring{20.0f, 8.0f, 30.0f});
            hinge->SetUseSpring(true);
            joint = hinge;
        }
        else if (i == 1)
        {
            SpringJoint* spring = Make<SpringJoint>();
            // Automatic configuration would work out the connected anchor itself, so it is turned
            // off before the anchor is set. No body is connected, which makes the anchor a fixed
            // point in the world.
            spring->SetAutoConfigureConnectedAnchor(false);
            spring->SetConnectedAnchor(Vector3f(-6.0f, 5.0f, 0.0f));
            // The body starts at y = 3.9, which is 1.1 below the anchor and 0.1 beyond this
            // distance. The spring pulls only past the maximum distance: for a mass of 1 under a
            // gravity of 9.81, a spring of 100 balances at about 0.098 of stretch, close to where
            // the body starts.
            spring->SetMaxDistance(1.0f);
            spring->SetSpring(100.0f);
            spring->SetDamper(5.0f);
            joint = spring;
        }
        else
        {
            CharacterJoint* limb = Make<CharacterJoint>();
            // The anchor is in the body's own space, one unit to its left: the body at (11, 5, 0)
            // hangs from the point (10, 5, 0) and swings down from the horizontal.
            limb->SetAnchor(Vector3f(-1.0f, 0.0f, 0.0f));
            limb->SetSwing2Limit(SoftJointLimit{40.0f, 0.0f, 0.0f});
            joint = limb;
        }
        // A joint acts on the rigid body of its own game object, so the body is appended before
        // it.
        gameObject->AppendComponentPair(joint);
        gameObject->SetIsActiveInternal(true);
        if (writer.AddObject(*gameObject) == 0 || writer.AddObject(*transform) == 0 || writer.AddObject(*body) == 0 ||
            writer.AddObject(*joint) == 0)
            Fail(std::string("cannot add ") + names[i]);
    }
}

// The car of --vehicles, made and written into the first scene.
void AddPhysicsCar(FirstScene& scene, AssetFileWriter& writer)
{
    GameObject* car = Make<GameObject>();
    scene.carObject = car;
    car->SetName("PhysicsCar");
    Transform* carTransform = Make<Transform>();
    car->AppendComponentPair(carTransform);
    // The place lies within the 20 by 20 ground of AddPhysicsScene, whose top is at y = 0, and
    // away from the box's column at the origin. The underside of the chassis is at 0.8 - 0.25 =
    // 0.55.
    carTransform->SetLocalPosition(Vector3f(-5.0f, 0.8f, 5.0f));
    Rigidbody* body = Make<Rigidbody>();
    car->AppendComponentPair(body);
    body->SetMass(1500.0f);
    BoxCollider* chassis = Make<BoxCollider>();
    car->AppendComponentPair(chassis);
    chassis->SetSize(Vector3f(2.0f, 0.5f, 4.0f));
    car->SetIsActiveInternal(true);
    if (writer.AddObject(*car) == 0 || writer.AddObject(*carTransform) == 0 || writer.AddObject(*body) == 0 ||
        writer.AddObject(*chassis) == 0)
        Fail("cannot add PhysicsCar");
    // Offsets from the car's centre: indices 0 and 1 are the pair at +z, 2 and 3 the pair at -z,
    // and the even ones are at -x. A wheel's centre is at 0.8 - 0.3 = 0.5 in the world, so with
    // the radius of 0.35 its lowest point starts 0.15 above the ground.
    const Vector3f places[4] = {Vector3f(-0.8f, -0.3f, 1.25f), Vector3f(0.8f, -0.3f, 1.25f), Vector3f(-0.8f, -0.3f, -1.25f),
                                Vector3f(0.8f, -0.3f, -1.25f)};
    for (int i = 0; i < 4; ++i)
    {
        GameObject* wheelObject = Make<GameObject>();
        scene.wheelObjects[i] = wheelObject;
        // All four share this name, so they are told apart by their index in the scene's array and
        // not by name.
        wheelObject->SetName("PhysicsWheel");
        Transform* transform = Make<Transform>();
        wheelObject->AppendComponentPair(transform);
        transform->SetLocalPosition(places[i]);
        // The wheels have no rigid body of their own. As children of the car they act on the car's
        // body, which a wheel collider needs somewhere above it.
        transform->SetParentInternal(carTransform);
        carTransform->GetChildrenInternal().push_back(transform);
        WheelCollider* wheel = Make<WheelCollider>();
        wheelObject->AppendComponentPair(wheel);
        wheel->SetRadius(0.35f);
        wheelObject->SetIsActiveInternal(true);
        if (writer.AddObject(*wheelObject) == 0 || writer.AddObject(*transform) == 0 || writer.AddObject(*wheel) == 0)
            Fail("cannot add PhysicsWheel");
    }
}

// The 2D contact scene of --physics2d-contacts, made and written into the first scene: the
// static ground, the trigger zone and the falling box with its rigidbody and watcher script.
void AddContacts2DScene(FirstScene& scene, MonoManager& manager, AssetFileWriter& writer)
{
    struct Node
    {
        const char* name;
        Vector3f position;
        Vector2f size;
    };
    // The heights are those of the 3D scene: the box's underside starts at 4.5, passes the zone
    // between 3 and 2, and lands on the ground's top at 0.
    const Node nodes[3] = {{"Ground2D", Vector3f(0.0f, -0.5f, 0.0f), Vector2f(20.0f, 1.0f)},
                           {"Zone2D", Vector3f(0.0f, 2.5f, 0.0f), Vector2f(4.0f, 1.0f)},
                           {"Box2D", Vector3f(0.0f, 5.0f, 0.0f), Vector2f(1.0f, 1.0f)}};
    AssetFileObjectOptions watcherOptions;
    scene.contacts2DWatcherScript = AddWatcherScript(manager, writer, "SamplePhysics2DWatcher", "2D physics watcher", watcherOptions);
    for (int i = 0; i < 3; ++i)
    {
        GameObject* gameObject = Make<GameObject>();
        scene.contacts2DObjects[i] = gameObject;
        gameObject->SetName(nodes[i].name);
        gameObject->SetIsActiveInternal(true);
        Transform* transform = Make<Transform>();
        gameObject->AppendComponentPair(transform);
        transform->SetLocalPosition(nodes[i].position);
        BoxCollider2D* collider = Make<BoxCollider2D>();
        gameObject->AppendComponentPair(collider);
        // The size is set on the collider and the transform keeps its unit scale, unlike in
        // AddPhysicsScene, where the scale carries the size.
        collider->SetSize(nodes[i].size);
        collider->SetIsTrigger(i == 1);
        Rigidbody2D* body = nullptr;
        // A local that is made anew for each object, so it is null for the ground and the zone,
        // and the write below needs no test of the index. The scene keeps the watcher's script but
        // not this behaviour.
        MonoBehaviour* watcher = nullptr;
        if (i == 2)
        {
            body = Make<Rigidbody2D>();
            gameObject->AppendComponentPair(body);
            watcher = AddScriptBehaviour(*gameObject, *scene.contacts2DWatcherScript, "2D physics watcher");
        }
        if (writer.AddObject(*gameObject) == 0 || writer.AddObject(*transform) == 0 || writer.AddObject(*collider) == 0 ||
            (body != nullptr && writer.AddObject(*body) == 0) || (watcher != nullptr && writer.AddObject(*watcher, watcherOptions) == 0))
            Fail(std::string("cannot add ") + nodes[i].name);
    }
}
// Takes no FirstScene: the probe's object, script and behaviour are known only to this call once
// they are written. The options filled in with the script must go with the behaviour, while the
// game object and the transform are added without them.
void AddManagersProbe(MonoManager& manager, AssetFileWriter& writer)
{
    AssetFileObjectOptions probeOptions;
    MonoScript* script = AddWatcherScript(manager, writer, "SampleManagersProbe", "managers probe", probeOptions);
    GameObject* probe = Make<GameObject>();
    probe->SetName("ManagersProbe");
    probe->SetIsActiveInternal(true);
    Transform* transform = Make<Transform>();
    probe->AppendComponentPair(transform);
    MonoBehaviour* behaviour = AddScriptBehaviour(*probe, *script, "managers probe");
    if (writer.AddObject(*probe) == 0 || writer.AddObject(*transform) == 0 || writer.AddObject(*behaviour, probeOptions) == 0)
        Fail("cannot add ManagersProbe");
}
} // namespace morix
