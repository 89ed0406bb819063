#pragma once
// Interfaces through which engine code reaches optional modules. Each interface is a record
// of the module's operations (see Foundation/Callbacks/UpCallSlot.h): the module
// installs its record when it registers and removes it when it stops; callers answer "no
// module" when the getter gives null. The slots are listed in ModuleInterfaces.inc; the
// records of the modules built so far are defined here, the others only declared until their
// modules are built (their slots stay null). Setting a slot again keeps the last value. One
// slot runs the other way: the player installs the frame slots record (ModuleFrameSlots.h),
// through which every module takes its places in the frame.
//
// Threads: installed on the main thread at module start-up and shutdown; read from any
// thread.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Objects/BaseObject/AwakeFromLoadMode.h"

namespace morix
{
struct AABB;
class Animator;
struct GUID;
struct CullResults;
struct NodeCullParameters;
struct ScriptableCullingParameters;
struct JobGroupHandle;
struct Ray;
class Matrix4x4f;
struct Vector4f;
class Mesh;
struct MeshSharedData;
class Material;
class ShaderPropertyStore;
class MoviePlayback;
class RefCountedObject;

// The two physics forms of a mesh's geometry; the numbers are the physics module's.
enum MeshPhysicsForm : int32_t
{
    kMeshPhysicsFormTriangles = 0,
    kMeshPhysicsFormConvex = 1,
};

// The 3D physics module's 24 operations in slot order. The operations keep the names they are
// called by, so call sites read GetPhysicsInterface()->SetCapsuleColliderHeight(...). Mesh
// forms are opaque handles only the module reads. The module fills each slot once the
// component it reaches is built; callers skip a null slot.
// A body's state as legacy networking exchanges it (slots 3 and 4).
struct PhysicsRigidbodyState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f velocity;
    Vector3f angularVelocity;
};

// The kinds of collider a shape description gives (the numbers are the physics module's).
enum PhysicsColliderShapeKind : int32_t
{
    kPhysicsColliderShapeMesh = 0,
    kPhysicsColliderShapeBox = 1,
    kPhysicsColliderShapeSphere = 2,
    kPhysicsColliderShapeCapsule = 3,
};

// A collider as a shape in the world: a capsule lies along its own Y axis, size is its full
// width, height and depth (a mesh's size is the world scale).
struct PhysicsColliderShape
{
    Component* collider = nullptr;
    PhysicsColliderShapeKind kind = kPhysicsColliderShapeBox;
    Vector3f position;
    Quaternionf rotation;
    Vector3f size;
    Mesh* mesh = nullptr;
};
template<class T>
class dynamic_array;
// The callback object of the 3D physics OverlapBox slot: Visit runs once for each accepted
// collider, inside the query (it must not start another physics query).
class PhysicsOverlapCallback
{
public:
    virtual void Visit(Component& collider) = 0;

protected:
    ~PhysicsOverlapCallback() = default;
};

struct PhysicsModuleInterface
{
    // 0: every collider of the mask overlapping the oriented box goes to the callback object
    // (trigger interaction as the queries take it: 0 the settings, 1 ignore, 2 report).
    void (*OverlapBox)(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, int32_t layerMask,
                       int32_t triggerInteraction, PhysicsOverlapCallback& callback) = nullptr;
    // 1: the collider's kind, pose, size and mesh; false for other objects.
    bool (*GetColliderShape)(Object* collider, PhysicsColliderShape& out) = nullptr;
    // 2: the colliders of the game object and its descendants.
    void (*GetCollidersInChildren)(GameObject& gameObject, bool includeInactive, bool includeDisabled,
                                   dynamic_array<Component*>& out) = nullptr;
    // 3, 4: a body's position, rotation, velocity and angular velocity.
    void (*SetRigidbodyState)(Component& body, const PhysicsRigidbodyState& state) = nullptr;
    void (*GetRigidbodyState)(Component& body, PhysicsRigidbodyState& out) = nullptr;
    // 5: a body's linear velocity.
    Vector3f (*GetRigidbodyVelocity)(Component& body) = nullptr;
    // 6: the physics settings' gravity.
    Vector3f (*GetGravity)() = nullptr;
    // 7: a body's kinematic flag.
    bool (*IsRigidbodyKinematic)(Component& body) = nullptr;
    // 8: stores the capsule collider's height when it differs and updates its physics shape.
    void (*SetCapsuleColliderHeight)(Component& capsuleCollider, float height) = nullptr;
    // 9: the managed "Collision" object of a contact record (with its side byte).
    void* (*CreateCollisionObject)(void* contactRecord) = nullptr;
    // 10: the instance ID held by the collider's material reference.
    int32_t (*GetColliderMaterial)(Component& collider) = nullptr;
    // 11: the instance ID of a mesh collider's mesh.
    int32_t (*GetMeshColliderMesh)(Component& meshCollider) = nullptr;
    // 12: cooks the mesh's geometry into the form with the cooking options and skin width; with
    // transform flags 0 the vertices are used as they are. Null when cooking fails (the module
    // reports the failure itself).
    void* (*CookMeshForm)(Mesh& mesh, MeshPhysicsForm form, int32_t cookingOptions, const Matrix4x4f& transform, int32_t transformFlags,
                          float skinWidth) = nullptr;
    // 13: the cooked bytes of the mesh's form (emptied when cooking fails).
    void (*CookMeshToBytes)(Mesh& mesh, MeshPhysicsForm form, bool inflate, bool mismatchedPlatform, dynamic_array<uint8_t>& out) = nullptr;
    // 14: does nothing.
    void (*Unused)() = nullptr;
    // 15: releases a physics object of the module's (its own release).
    void (*ReleasePhysXObject)(void* physicsObject) = nullptr;
    // 16: a height field from its description.
    void* (*CreateHeightField)(const void* heightFieldDescription) = nullptr;
    // 17, 18: release a cooked form of each kind.
    void (*ReleaseTriangleMeshForm)(void* form) = nullptr;
    void (*ReleaseConvexMeshForm)(void* form) = nullptr;
    // 19: a form made from the module's own baked bytes stored with a mesh; null when they do
    // not make one. Released like a cooked form of that kind.
    void* (*CreateMeshFormFromCookedData)(MeshPhysicsForm form, const void* bytes, size_t length) = nullptr;
    // 20: deletes a record the module handed out.
    void (*DeleteObject)(void* record) = nullptr;
    // 21: brings the physics transforms up to date when the settings' automatic
    // synchronisation ("m_AutoSyncTransforms") is on; 22, 23: that flag.
    void (*SyncTransforms)() = nullptr;
    bool (*GetAutoSyncTransforms)() = nullptr;
    void (*SetAutoSyncTransforms)(bool on) = nullptr;
};

// The vehicles module, as the 3D physics module reaches it (slot order). Vehicles are the
// module's own records, opaque here.
struct VehiclesModuleInterface
{
    // 0: whether vehicles are waiting to be rebuilt or any vehicle exists.
    bool (*HasWork)() = nullptr;
    // 1: wheel contacts with the collider's shape are forgotten.
    void (*ForgetCollider)(Component& collider) = nullptr;
    // 2: the per-step vehicle update.
    void (*Update)(float elapsedTime) = nullptr;
    // 3: the vehicle's sprung masses for the body's new mass.
    void (*RecomputeSprungMasses)(void* vehicle, float bodyMass) = nullptr;
    // 4: the WheelCollider of a vehicle's wheel.
    Component* (*GetWheelCollider)(void* vehicle, uint32_t wheel) = nullptr;
    // 5: the vehicle is rebuilt before the next update.
    void (*SetVehicleDirty)(int32_t vehicleIndex) = nullptr;
    // 6, 9: the vehicle library starts with PhysX and closes with it.
    void (*InitializeVehicleSDK)() = nullptr;
    // 7, 8: the vehicle system follows the physics scene's creation and release.
    void (*InitializeVehicleSystem)() = nullptr;
    void (*ShutdownVehicleSystem)() = nullptr;
    void (*CloseVehicleSDK)() = nullptr;
};

// The cloth module, as the 3D physics module and skinned renderers reach it (table order).
// The cloth scene is the module's own, opaque here.
struct ClothModuleInterface
{
    void* (*GetClothScene)() = nullptr;
    void (*SetGravity)(const Vector3f& gravity) = nullptr;
    void (*SetSkinnedVertices)(Component& cloth, const void* positions, const void* normals, const void* tangents, int32_t stride,
                               bool readBack) = nullptr;
    bool (*CheckSkinnedMesh)(Component& cloth, Component& renderer) = nullptr;
    void (*WaitForClothJob)() = nullptr;
    void (*UpdateCollisionSpheres)(Component& cloth) = nullptr;
    // The module registers with the physics SDK and takes its frame positions.
    void (*RegisterClothModule)() = nullptr;
    // The cloth scene is dropped without release (the physics scene was rebuilt), or released.
    void (*ForgetClothScene)() = nullptr;
    void (*ReleaseClothScene)() = nullptr;
    float (*GetInterCollisionDistance)() = nullptr;
    void (*SetInterCollisionDistance)(float distance) = nullptr;
    float (*GetInterCollisionStiffness)() = nullptr;
    void (*SetInterCollisionStiffness)(float stiffness) = nullptr;
};

// A ray of the physics queries: an origin and a unit direction.
struct PhysicsRay
{
    Vector3f origin;
    Vector3f direction;
};

// What a query ray hit, in the 48-byte layout of the 3D queries' hit record.
struct PhysicsRayHit
{
    Vector3f point;
    Vector3f normal;
    // The hit triangle of a mesh collider's mesh; -1 for other shapes.
    int32_t faceID = -1;
    float distance = 0.0f;
    // Barycentric coordinates on the hit triangle (rays only).
    float u = 0.0f, v = 0.0f;
    // The hit collider; null when the hit names none.
    Component* collider = nullptr;
};
static_assert(sizeof(PhysicsRayHit) == 48, "the 3D queries hand their hit records over unchanged");

// How a 3D query treats trigger colliders: as the physics settings say, never or always.
enum PhysicsTriggerOption : int32_t
{
    kPhysicsTriggerUseSettings = 0,
    kPhysicsTriggerIgnore = 1,
    kPhysicsTriggerCollide = 2,
};

// The 3D physics queries (records of PhysicsParticleRecords.h for the particle slots).
struct ParticleStepTime;
struct ParticleSegmentGroup;
struct ParticleTriggerGroup;
struct ParticleWorldCollisionParams;
struct ParticleCollisionHit;
struct ParticleRigidbodyForce;
struct PhysicsQueryModuleInterface
{
    // Sweeps the particles of the blocks (indices at or past particleCount are empty lanes) as
    // spheres against the colliders of the scene under them, at most the parameters' shape
    // limit; appends a hit per colliding particle and a force per push on a non-kinematic
    // body. Any thread; answers nothing while a physics step runs (after a one-time error).
    void (*CollideParticles)(const ParticleStepTime& stepTime, const ParticleSegmentGroup* blocks, size_t blockCount, int32_t particleCount,
                             const ParticleWorldCollisionParams& parameters, dynamic_array<ParticleCollisionHit>& hits,
                             dynamic_array<ParticleRigidbodyForce>& forces) = nullptr;
    // The collected pushes, each as a force at its point on its Rigidbody. Main thread.
    void (*ApplyParticleForces)(const dynamic_array<ParticleRigidbodyForce>& forces) = nullptr;
    // Each particle's inside flag: 1 when its sphere, swept along its movement, touches one of
    // the colliders (Collider components; other entries are passed over), else 0.
    void (*TestParticlesAgainstColliders)(ParticleTriggerGroup* blocks, size_t blockCount, Component* const* colliders,
                                          size_t colliderCount) = nullptr;
    // True when the ray meets a collider on a layer of the mask within maxDistance; the hit is
    // then written. Any thread; while a physics step runs it answers no hit (after a one-time error).
    bool (*Raycast)(const PhysicsRay& ray, int32_t layerMask, PhysicsTriggerOption triggers, PhysicsRayHit& hit,
                    float maxDistance) = nullptr;
    // Appends every hit of the ray (in the scene's reporting order, unsorted) to the caller's
    // array, raising its capacity first; appends nothing without a hit. Main thread.
    void (*RaycastAll)(const PhysicsRay& ray, int32_t layerMask, PhysicsTriggerOption triggers, dynamic_array<PhysicsRayHit>& hits,
                       float maxDistance) = nullptr;
    // The game object of a hit: its collider's attached body first.
    GameObject* (*GetHitGameObject)(const PhysicsRayHit& hit) = nullptr;
};

// One force the particle system hands to 2D physics: force and world point (z ignored) and the
// Rigidbody2D it pushes.
struct ForceAtPoint2D
{
    Vector3f force;
    Vector3f point;
    Component* rigidbody = nullptr;
};

// The 2D physics world's 14 operations in slot order (slots 2 to 15 of the world's interface;
// 0 and 1 are its destructors). Everything runs on the main thread except GetRayIntersection
// and the particle tests.
// The module fills each slot once the part of 2D physics it reaches is built; callers skip a
// null slot.
struct Vector2f;
struct Physics2DModuleInterface
{
    // 2: one step of the fixed timestep when automatic simulation is on.
    void (*AutoSimulate)() = nullptr;
    // 3: once per frame after the fixed steps: interpolation and extrapolation of the bodies.
    void (*InterpolatePoses)() = nullptr;
    // 4: the managed Collision2D of a 2D collision message's event record, seen from the
    // collider being messaged.
    void* (*CreateCollision2D)(const void* collisionEvent) = nullptr;
    // 5: true when the ray meets a 2D collider of the mask between the depths of its start and
    // its end (distance along it); the first hit is written. Any thread, while automatic
    // transform synchronisation is off.
    bool (*GetRayIntersection)(const PhysicsRay& ray, int32_t layerMask, PhysicsRayHit& hit, float distance) = nullptr;
    // 6: the game object of a hit: the hit collider's attached body's, else the collider's own.
    GameObject* (*GetHitGameObject)(const PhysicsRayHit& hit) = nullptr;
    // 7, 8: the particle modules' collision and trigger tests against 2D colliders; the
    // argument records (ParticleWorldCollisionArguments, ParticleTriggerArguments of
    // Physics2DParticleRecords.h) go through unchanged. Any thread, never during a step.
    void (*ParticleWorldCollision)(const void* collisionArguments) = nullptr;
    void (*ParticleTriggerTest)(const void* triggerArguments) = nullptr;
    // 9: forces of particles on dynamic bodies, acting in the next step.
    void (*ApplyForcesAtPoints)(const dynamic_array<ForceAtPoint2D>& forces) = nullptr;
    // 10: a Rigidbody2D's linear velocity.
    void (*GetRigidbodyVelocity)(Vector2f& velocity, Component& rigidbody) = nullptr;
    // 11: whether a Rigidbody2D's body type is Kinematic.
    bool (*IsRigidbodyKinematic)(Component& rigidbody) = nullptr;
    // 12: changed transforms into the world when automatic synchronisation is on.
    void (*SyncTransforms)() = nullptr;
    // 13, 14: flare occlusion switches automatic synchronisation off around its jobs.
    void (*SetAutoSyncTransforms)(bool on) = nullptr;
    bool (*GetAutoSyncTransforms)() = nullptr;
    // 15: does nothing.
    void (*EmptyHook)() = nullptr;
};

// The particle system module, as the scene's preparation for culling reaches it: every
// particle system's pending update job completed, so that its bounds are final before any
// camera culls.
struct ParticleSystemModuleInterface
{
    void (*CompleteAllJobs)() = nullptr;
};

// The animation module (PropertyBinder.h).
class PropertyBinder;
class PlayableOutput;
class ObjectUserList;
enum BoundPropertyKind : int32_t;
struct AnimationModuleInterface
{
    // Keeps the binder in the slot of the kind and records the pair (class, kind): the binder
    // then serves properties of that class and of the classes derived from it.
    void (*RegisterBindingInterface)(const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder) = nullptr;
    // Withdraws a registered binder before its owner frees it: the pair (class, kind) leaves the
    // list and the kind's slot is emptied when it still holds this binder. Owners call it when
    // the module offers it (null when it does not) and free the binder afterwards either way.
    void (*UnregisterBindingInterface)(const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder) = nullptr;
    // The pose job skinning schedules before deforming an animator-bound renderer: a job
    // function whose data is an AnimatorPoseJobData (Runtime/GraphicsAssets/Skinning). Null
    // while the module does not offer it, and skinning then gives up on such renderers.
    void (*AnimatorPoseJob)(void* poseJobData) = nullptr;
    // The job of the animator's current evaluation, which its pose job runs after (null when
    // none is pending).
    JobGroupHandle* (*GetEvaluationFence)(Animator& animator) = nullptr;
    // True when every hash names a bone of the animator's skeleton; each bone's skeleton
    // index is written out.
    bool (*MapBoneHashes)(Animator& animator, const uint32_t* hashes, uint32_t count, uint16_t* outIndices) = nullptr;
    // The binding of a script playable's behaviour to animated values: made for (the
    // animation side's argument, the behaviour object), updated with the playable's time in
    // every PrepareFrame, released with the playable. Opaque here.
    void* (*CreatePlayableBinding)(void* argument, void* behaviour) = nullptr;
    void (*UpdatePlayableBinding)(void* binding, void* behaviour, float time) = nullptr;
    void (*ReleasePlayableBinding)(void* binding) = nullptr;
    // The Animator an animation playable output drives (null for none): the output leaves its
    // previous Animator and joins the new one when it has a live source.
    void (*SetAnimationOutputTarget)(PlayableOutput& output, Animator* animator) = nullptr;
    // Links the user list into the Animator's users, which hear "OnDidDeleteMotion" when its
    // bound motion data goes away.
    void (*AddAnimatorObjectUser)(Animator& animator, ObjectUserList& users) = nullptr;
};

// The immediate-mode GUI module, as script components, script fields and the Debug scripting
// surface (the developer console) reach it. A
// behaviour's GUI layout cache, its OnGUI method and the managed GUI style class are opaque here
// (the scripting runtime's handles; this layer only passes them on).
struct BehaviourListNode;
struct ObjectGUIState;
struct MonoClass;
struct IMGUIModuleInterface
{
    // Runs the behaviour's OnGUI for the current GUI event with its layout cache.
    int32_t (*RunOnGUI)(int32_t guiState, ObjectGUIState& layoutCache, int32_t first, int32_t second, void* onGUIMethod,
                        InstanceID instanceID) = nullptr;
    // Appends the behaviour's GUI node to the module's behaviour list.
    void (*RegisterGUIBehaviour)(BehaviourListNode& node) = nullptr;
    // The module's answer about the script class's OnGUI (1 when it cannot tell).
    int32_t (*GetLayoutMode)(void* scriptClass) = nullptr;
    // The managed GUI style class of the scripting domain now loaded.
    MonoClass* (*GetGUIStyleClass)() = nullptr;
    // The developer console.
    void (*ClearDeveloperConsole)() = nullptr;
    bool (*GetDeveloperConsoleVisible)() = nullptr;
    void (*SetDeveloperConsoleVisible)(bool visible) = nullptr;
};

// The most bytes of a movie's sound an audio clip holds decoded past its queue of 65535 (about
// 1.5 s of 44.1 kHz stereo), so that the sound plays on while the movie's decoder, on the main
// thread, is held up.
inline constexpr uint32_t kMovieClipAheadBytes = 0x40000;

// The audio module: its 28 operations in their order (positions in the comments), then those
// the system facts, scene loads, the player's quit and audio playable outputs use. Filter
// handles, DSPs, movie streams and downloads are the module's own. An operation the module has
// not built yet stays null.
struct AudioModuleInterface
{
    // 0, 1: the listener pause and the global pause (the player core, when its pause changes).
    void (*SetAudioListenerPause)(bool paused) = nullptr;
    void (*SetAudioPause)(bool paused) = nullptr;
    // 2, 3: the fixed-step and the frame update of the audio manager (the latter then the
    // sound layer's).
    void (*FixedUpdateAudio)() = nullptr;
    void (*UpdateAudio)() = nullptr;
    // 4 to 6: the output's DSP clock in samples, its sample rate and its DSP buffer length in
    // samples, which the director follows for graphs timed by the audio clock.
    uint64_t (*GetDSPClock)() = nullptr;
    uint32_t (*GetOutputSampleRate)() = nullptr;
    uint32_t (*GetDSPBufferSize)() = nullptr;
    // 7 to 11: every registered video texture recreated, updated, paused, or given one of the
    // two spare hooks.
    void (*RecreateVideoTextures)() = nullptr;
    void (*UpdateVideoTextures)() = nullptr;
    void (*PauseVideoTextures)() = nullptr;
    void (*RunVideoTextureHookA)() = nullptr;
    void (*RunVideoTextureHookB)() = nullptr;
    // 12, 13: a movie texture on a movie stream; an audio clip streamed from a download (null
    // when it cannot start).
    Object* (*CreateMovieTexture)(void* movieStream) = nullptr;
    // The flags: stream while downloading, keep compressed.
    Object* (*CreateStreamedAudioClip)(void* download, const char* url, bool streamWhileDownloading, bool keepCompressed,
                                       int32_t soundType) = nullptr;
    // 14: whether a URL's extension names a sound type that streams.
    bool (*IsStreamableAudioURL)(const char* url) = nullptr;
    // 15 to 19: script filters (behaviours with an OnAudioFilterRead) and their DSP units.
    void* (*GetOrCreateCustomFilterDSP)(void* filterHandle) = nullptr;
    void* (*CreateCustomFilter)(Object& behaviour) = nullptr;
    void (*DestroyCustomFilter)(void* filterHandle) = nullptr;
    void* (*GetCustomFilterDSP)(void* filterHandle) = nullptr;
    int32_t (*SetDSPBypass)(void* dsp, bool bypass) = nullptr;
    // 20 to 22 are empty.
    void (*Unused20)() = nullptr;
    void (*Unused21)() = nullptr;
    void (*Unused22)() = nullptr;
    // 23: the audio manager's awake.
    void (*AwakeAudioManager)(AwakeFromLoadMode awakeMode) = nullptr;
    // 24, 25: the output device and the record device by GUID (null: the default).
    bool (*SetOutputDevice)(const GUID* device) = nullptr;
    void (*SetRecordDeviceGUID)(const GUID* device) = nullptr;
    // 26, 27: the output driver count (0 without an audio manager); whether audio is off
    // (true without an audio manager).
    int32_t (*GetNumOutputDrivers)() = nullptr;
    bool (*IsAudioDisabled)() = nullptr;

    // Whether sound output is available (the system facts' SupportsAudio).
    bool (*IsAudioOutputAvailable)() = nullptr;
    // A single-mode scene load is about to replace the loaded scenes.
    void (*OnSceneReplaced)() = nullptr;
    // The player's quit.
    void (*OnPlayerQuit)() = nullptr;
    // The AudioSource (instance ID, 0 for none) an audio playable output plays through; the
    // target is flagged as changed.
    void (*SetAudioOutputTarget)(PlayableOutput& output, InstanceID source) = nullptr;

    // What a movie's playback asks of its clip: the movie link (null unlinks), the clip's sound
    // set up from the movie, its readiness, and the byte queue it plays from (false when full).
    // The clip is an AudioClip (others are refused: false, null, nothing).
    void (*SetClipMoviePlayback)(Object& clip, MoviePlayback* movie) = nullptr;
    MoviePlayback* (*GetClipMoviePlayback)(Object& clip) = nullptr;
    bool (*InitClipMovieSound)(Object& clip, MoviePlayback& movie) = nullptr;
    bool (*IsClipReadyToPlay)(Object& clip) = nullptr;
    bool (*QueueClipAudioData)(Object& clip, const void* data, uint32_t size) = nullptr;
    // A movie's sound into the queue or, past it, into the bytes the clip holds decoded ahead
    // (at most kMovieClipAheadBytes); and how many bytes the clip holds in all.
    bool (*QueueClipAudioDataAhead)(Object& clip, const void* data, uint32_t size) = nullptr;
    uint32_t (*ClipHeldAudioBytes)(Object& clip) = nullptr;
    void (*ClearClipQueue)(Object& clip) = nullptr;
    // A new clip (registered, reset) for a downloading movie's sound.
    Object* (*CreateMovieAudioClip)() = nullptr;
    // The channel a source made from a movie clip's sound, as the counted record the movie holds;
    // each does nothing (answers false) once the channel is gone.
    bool (*IsMovieChannelPlaying)(RefCountedObject& channel) = nullptr;
    void (*SetMovieChannelLoop)(RefCountedObject& channel, bool loop) = nullptr;
    void (*SetMovieChannelPaused)(RefCountedObject& channel, bool paused) = nullptr;
    void (*StopMovieChannel)(RefCountedObject& channel) = nullptr;
};

// Video playback, as the player's pause and the video render slot reach it (slot order): the
// render-texture pass, the pause and resume, the frame update, a slot that does nothing and the
// module's clean-up.
struct VideoModuleInterface
{
    void (*RenderToTextures)() = nullptr;
    void (*SetPaused)(bool paused) = nullptr;
    void (*Update)() = nullptr;
    void (*Unused)() = nullptr;
    void (*Destroy)() = nullptr;
};

// Cluster rendering: every node of a cluster renders the same frame at the same game time. The
// player core's frame pacing asks the two frame gates first (a frame runs when either answers
// true); frame position 3 synchronises the frame start. The module shares the master node's
// clock through the time manager's state snapshot (TimeManager::WriteStateSnapshot and
// ReadStateSnapshot).
struct ClusterRendererModuleInterface
{
    bool (*IsMasterFrameReady)() = nullptr;
    bool (*IsNodeFrameReady)() = nullptr;
    void (*SynchronizeFrameStart)() = nullptr;
};

// The active XR device, as the profiler, the graphics layer and stereo cameras ask it. Eyes are
// the cameras' (0 left, 1 right, 2 the centre eye); cameras are passed as the components they
// are. Members a device leaves null count as "no" (or leave the out value as it was).
enum StereoscopicEye : int32_t;
struct VRDeviceModuleInterface
{
    // Whether the device is active, and whether it renders this frame.
    bool (*IsActive)() = nullptr;
    bool (*RendersThisFrame)() = nullptr;
    // Whether the device sets the fields of view of the cameras it renders.
    bool (*DrivesFieldOfView)() = nullptr;
    // The device's eye separation, when it reports one (true).
    bool (*GetEyeSeparation)(float& out) = nullptr;
    // The eye matrices for the camera, and the view and projection one cull of both eyes uses.
    void (*GetEyeViewMatrix)(Component& camera, StereoscopicEye eye, Matrix4x4f& out) = nullptr;
    void (*GetEyeProjectionMatrix)(Component& camera, StereoscopicEye eye, Matrix4x4f& out) = nullptr;
    void (*GetCullingMatrices)(Component& camera, Matrix4x4f& view, Matrix4x4f& projection) = nullptr;
    // The aspect of the eye for the camera's normalised viewport, and the eye's viewport.
    float (*GetEyeAspect)(const Rectf& viewport, StereoscopicEye eye) = nullptr;
    Rectf (*GetEyeViewport)() = nullptr;
    // Whether the camera renders both eyes in one pass; the stereo mode (5 both eyes in one
    // texture, else 2).
    bool (*GetSinglePassStereo)(Component& camera) = nullptr;
    int32_t (*GetStereoRenderingMode)() = nullptr;
    // The part of the eye textures eye 0 takes: scale x, scale y, offset x, offset y (blits
    // sample through it).
    void (*GetEyeTextureScaleOffset)(Vector4f& out) = nullptr;
    // A stereo camera's render: its start (with whether both eyes share one cull), then each
    // eye's start and end (with what the eye's render answered).
    void (*BeginCamera)(Component& camera, bool singleCull) = nullptr;
    void (*BeginEye)(Component& camera, StereoscopicEye eye) = nullptr;
    void (*EndEye)(Component& camera, StereoscopicEye eye, bool rendered) = nullptr;

    // True when the device is active and paces the frames' presentation itself.
    bool (*OwnsFramePacing)() = nullptr;
    // The player's pause: the device may refuse a change (current and new pause state), and
    // hears whether the player is now paused.
    bool (*AcceptPauseChange)(int32_t currentState, int32_t newState) = nullptr;
    void (*SetPlayerPaused)(bool paused) = nullptr;
    // Whether the player keeps running without the window's focus for the device's sake.
    bool (*WantsRunInBackground)() = nullptr;
    // The first scene: true when the device loads it itself (it is then told to).
    bool (*LoadsFirstScene)() = nullptr;
    void (*LoadFirstScene)() = nullptr;
    // True when the device presented the frame, or showed its own splash screen.
    bool (*PresentFrame)() = nullptr;
    bool (*ShowsOwnSplashScreen)() = nullptr;
    // The graphics device its runtime wants for a device kind (the renderer's number): for
    // Vulkan (21) a VkPhysicalDevice, after it has added the instance and device extensions the
    // runtime needs through the back end's requested lists; null when it has none.
    void* (*GetGraphicsDevice)(int32_t renderer) = nullptr;
    // True when the device is active and wants frames presented without vertical sync,
    // whatever the quality settings say.
    bool (*WantsNoVSync)() = nullptr;
};

// Realtime global illumination, as the scene load calls it: its loading flag set when a scene
// load begins, its load bookkeeping (the two calls run one after the other when the writable
// dynamic-GI settings ask for them) and its time-sliced scene step, which answers true once
// the scene's GI data is loaded. The scene load passes its mode's number.
struct RealtimeGIModuleInterface
{
    void (*OnSceneLoadBegin)() = nullptr;
    bool (*IsLoadBookkeepingEnabled)() = nullptr;
    void (*MergePendingSystems)() = nullptr;
    void (*ResetCachedIndices)() = nullptr;
    bool (*LoadSceneDataTimeSliced)(int32_t budgetMilliseconds, int32_t sceneHandle, Object* lightmapSettings, int32_t loadMode) = nullptr;
    // After the lightmap settings took in a loaded scene: its systems are loaded (added to the
    // present ones for the additive modes 1 and 5).
    void (*OnSceneLoaded)(int32_t sceneHandle, int32_t loadMode) = nullptr;
    // A scene's systems: called with (scene, false, "", true) to drop them when it unloads.
    void (*UpdateSceneSystems)(int32_t sceneHandle, bool additive, const char* dataPath, bool remove) = nullptr;
    // The realtime lightmap texture format it chose (22, its HDR format, or 4).
    int32_t (*GetRealtimeLightmapFormat)() = nullptr;

    // What scripts steer (DynamicGI): whether every system has converged, the synchronous
    // update flag, the environment (its face resolution N, and N x N x 24 floats: six faces of
    // RGBA texels; false when it cannot take them), a renderer's emissive colour (four floats),
    // and the four cached environment identifiers, reset to -1 so the environment is sent again.
    bool (*IsConverged)() = nullptr;
    bool (*GetSynchronousMode)() = nullptr;
    void (*SetSynchronousMode)(bool synchronous) = nullptr;
    int32_t (*GetEnvironmentFaceResolution)() = nullptr;
    bool (*SetEnvironmentData)(const float* values, size_t count) = nullptr;
    void (*SetEmissive)(Object* renderer, const float* rgba) = nullptr;
    void (*ResetEnvironmentIdentifiers)() = nullptr;
    // Rebuilds its runtime input textures and queues every system for an update.
    void (*ResetRuntimeInputTextures)() = nullptr;
    // A script's request to refresh the GI materials of the renderer (by instance ID).
    void (*UpdateGIMaterialsForRenderer)(InstanceID renderer) = nullptr;
    // The same for a terrain's systems whose chunk lies in the UV rectangle (all without chunks).
    void (*UpdateGIMaterialsForTerrain)(InstanceID terrain, const Rectf& rectangle) = nullptr;
};

// The terrain module's manager: its operations in their fixed order (the first two slots of its
// table are its destructors, which this record does not carry). Terrain and terrain data
// arguments are Objects; a wrong kind of object gives the neutral answer. Null until the
// module's initialisation installs it, null again after its clean-up.
class GameObject;
class LODGroupRegistry;
struct MeshSharedData;
template<class T>
class dynamic_array;
struct TerrainModuleInterface
{
    // 2: the engine height field of a terrain data's heightmap (the physics module's object,
    // built on first request); null when it cannot be built (logged).
    void* (*GetHeightField)(Object& terrainData) = nullptr;
    // 3: the terrain's world size: the heightmap's extent along X and Z and its height scale.
    Vector3f (*GetTerrainSize)(const Object& terrainData) = nullptr;
    // 4: the height at a world position over a terrain data placed at terrainPosition; false
    // outside its rectangle (its edges included in it) or for anything but a terrain data. It
    // only reads the heightmap: navigation's ground-height queries ask it from any thread.
    bool (*SampleHeight)(Object* terrainData, const Vector3f& terrainPosition, const Vector3f& worldPosition, float& height) = nullptr;
    // 5: one mesh per finest patch ("<data name>[x][y]", row by row), owned by the caller.
    bool (*CreatePatchMeshes)(Object* terrainData, const Vector3f& terrainPosition, dynamic_array<Mesh*>& meshes) = nullptr;
    // 6: the finest patches whose world bounds meet the box, as position-only mesh data blocks
    // (one reference each, owned by the caller).
    bool (*CollectPatchGeometry)(Object* terrainData, const Vector3f& terrainPosition, dynamic_array<MeshSharedData*>& blocks,
                                 const AABB& box) = nullptr;
    // 7: the per-camera terrain pass: every active terrain the camera sees selects its levels of
    // detail, links its neighbours and submits its patches, details and trees to the camera.
    void (*CullTerrains)(const ScriptableCullingParameters& parameters, NodeCullParameters& sceneCull) = nullptr;
    // 8: every Terrain that exists and is not persistent loses its lightmap indices and
    // scale-offsets.
    void (*ResetLightmapIndices)() = nullptr;
    // 9, 10: the active list (each terrain once, in order of addition).
    void (*AddTerrain)(Object& terrain) = nullptr;
    void (*RemoveTerrain)(Object& terrain) = nullptr;
    // 11: the first active terrain, or null.
    Object* (*GetFirstTerrain)() = nullptr;
    // 12: the active terrains (count of them), main thread.
    Object* const* (*GetTerrainList)(size_t& count) = nullptr;
    // 13: a managed array of the active terrains' script objects, in list order.
    void* (*GetTerrainsArray)() = nullptr;
    // 14: every camera set's quad tree gives its device buffers back.
    void (*ReleaseRenderingResources)() = nullptr;
    // 15: visits every camera set and does nothing.
    void (*VisitCameraRenderers)() = nullptr;
    // 16: the base-map material of a terrain's material set (null without one).
    Material* (*GetBasemapMaterial)(Object& terrain) = nullptr;
    // 17: the property "_MainTex".
    int32_t (*GetMainTexPropertyName)() = nullptr;
    // 18, 19: a terrain's world bounds (the heightmap's root patch moved by the position); two
    // identical entries.
    AABB (*GetTerrainBounds)(Object& terrain) = nullptr;
    AABB (*GetTerrainWorldBounds)(Object& terrain) = nullptr;
    // 20: a terrain's data, or null.
    Object* (*GetTerrainData)(Object& terrain) = nullptr;
    // 21: the position of a terrain's Transform.
    Vector3f (*GetTerrainPosition)(Object& terrain) = nullptr;
    // 22: a terrain's unit quad (four vertices, two triangles), made once and kept by it.
    Mesh* (*GetGIQuadMesh)(Object& terrain) = nullptr;
    // 23: the trees of the terrains the camera has sets for: their scene nodes appended to the
    // cull's, the prepared flags resized to the node count and cleared.
    void (*AddTerrainRenderersToCull)(const ScriptableCullingParameters& parameters, CullResults& results) = nullptr;
    // 24: the tree renderers' LOD registries stored in the camera's table at their identifiers.
    void (*RegisterTreeLODGroupManagers)(InstanceID camera, LODGroupRegistry** table, size_t tableSize) = nullptr;
    // 25: terrains among loaded objects get the offsets added (indices at or above 0xFFFE stay).
    void (*OffsetLightmapIndices)(const InstanceID* loadedObjects, size_t count, int32_t lightmapOffset, int32_t realtimeOffset) = nullptr;
    // 26: every active terrain moves an index in [threshold, 0xFFFD] by the offset; each word
    // holds the threshold in its low and the offset in its high 32 bits.
    void (*ShiftLightmapIndices)(uint64_t baked, uint64_t realtime) = nullptr;
    // 27: an active game object "Terrain" (Transform, Terrain) using the data (may be null), with
    // a terrain collider when the terrain physics module is present.
    GameObject* (*CreateTerrainGameObject)(Object* terrainData) = nullptr;

    // What realtime GI draws a Terrain into its systems' albedo with beyond the above: its
    // material template (null without one), its property block (null without one), its baked or
    // realtime lightmap scale-offset and its serialized "m_ChunkDynamicUVST" (the chunk grid's
    // scale-offset within the terrain's realtime lightmap rectangle).
    Material* (*GetMaterialTemplate)(Object& terrain) = nullptr;
    const ShaderPropertyStore* (*GetPropertyBlock)(Object& terrain) = nullptr;
    Vector4f (*GetLightmapScaleOffset)(Object& terrain, bool realtime) = nullptr;
    Vector4f (*GetChunkDynamicUVST)(Object& terrain) = nullptr;
    // Navigation builds from the active terrains (12), their data and positions (20, 21) and the
    // patch geometry inside its build box (6).
};

// The terrain physics module, as the terrain module calls it on a new terrain game object: adds
// a terrain collider using the terrain data (when not null); the collider, or null.
struct TerrainPhysicsModuleInterface
{
    Component* (*AddTerrainCollider)(GameObject& gameObject, Object* terrainData) = nullptr;
};

// The text rendering module, as core code that draws text without depending on the module
// reaches it (the immediate-mode GUI), and as the quit path empties its cache.
//
// What core code reads of a cached text layout: the module's generator builds on this record.
// The mesh is in layout coordinates (y downward from the first line's top, lines aligned
// around x = 0) with position, colour and first texture coordinate, one sub-mesh per material;
// the bounds are the laid-out block's. A generator handed out is valid within the frame it was
// asked for: the cache deletes generators unused for six frames and empties at scene loads.
class Font;
class UTF16String;
struct ColorRGBA32;
struct TextMeshGeneratorResult
{
    Mesh* mesh = nullptr;
    InstanceID font = 0;
    float boundsX = 0.0f;
    float boundsY = 0.0f;
    float boundsWidth = 0.0f;
    float boundsHeight = 0.0f;
    // 0 to 8: upper, middle, lower row by left, centre, right column.
    int32_t anchor = 0;
};

// The operations in their fixed order; all main thread.
struct TextRenderingModuleInterface
{
    // 0: the cached layout of the text with these settings, made on a miss. Alignment 0 left,
    // 1 centre, 2 right, 3 the anchor's column; anchor 9 matches any anchor and alignment; a
    // wrap width of 0 or less does not wrap; font size 0 and style 0 are the font's own.
    TextMeshGeneratorResult* (*GetTextMeshGenerator)(const UTF16String& text, Font& font, int32_t anchor, int32_t alignment, bool richText,
                                                     bool pixelCorrect, float wrapWidth, float tabSize, float lineSpacing,
                                                     float pixelsPerUnit, ColorRGBA32 color, int32_t fontSize, int32_t fontStyle) = nullptr;
    // 1: the cursor before character index (clamped to the text) inside rect, y downward.
    Vector2f (*GetCursorPosition)(TextMeshGeneratorResult& generator, const Rectf& rect, int32_t index) = nullptr;
    // 2: the index of the cursor slot nearest to point inside rect.
    int32_t (*GetCursorIndex)(TextMeshGeneratorResult& generator, const Rectf& rect, const Vector2f& point) = nullptr;
    // 3: deletes every cached generator.
    void (*Cleanup)() = nullptr;
    // 4: how many leading characters of the text fit into width at the size and style; -1 when
    // one of them has no glyph.
    int32_t (*GetNumCharactersThatFit)(Font& font, const UTF16String& text, int32_t fontSize, int32_t fontStyle, float width) = nullptr;
};

// The screen capture module: whether a screenshot file was asked for, and taking it now.
struct ScreenCaptureModuleInterface
{
    bool (*IsScreenshotRequested)() = nullptr;
    void (*TakePendingScreenshot)() = nullptr;
};

// The sprite module's tiling, as the 2D box and polygon colliders follow a tiled or sliced
// sprite. The tiling property is the 2D physics module's record of the renderer's state.
// Generation waits for its job; every path of a tiled box is a quad. Null slot: no tiling.
class GameObject;
class Polygon2D;
struct Vector2f;
struct SpriteTilingProperty;
// The outline kinds of tiled polygon generation; the sprite module gives them meaning.
enum SpriteTiledOutlineKind : int32_t
{
    kSpriteTiledOutlinePolygonCollider = 3,
};
struct SpriteTilingServices
{
    void (*GenerateTiledBox)(const SpriteTilingProperty& property, const Vector2f& bottomLeft, const Vector2f& topRight, Polygon2D& output,
                             float weldDistance) = nullptr;
    void (*GenerateTiledPolygon)(const SpriteTilingProperty& property, SpriteTiledOutlineKind kind, const Polygon2D& source,
                                 Polygon2D& output, float weldDistance) = nullptr;
    // The sprite renderer's tiling state; false without a sprite renderer.
    bool (*GetRendererTiling)(const GameObject& gameObject, SpriteTilingProperty& output) = nullptr;
    // The sprite's bounds in the renderer's local space; false without a sprite.
    bool (*GetLocalSpriteBounds)(const GameObject& gameObject, AABB& output) = nullptr;
};

// One legacy animation state as legacy networking exchanges it, field by field.
struct AnimationStateSyncRecord
{
    uint8_t enabled;
    float weight;
    float time;
};

// The operations legacy networking calls on an observed legacy Animation component (the
// legacy animation module fills them); each brings the component's states up to date first.
struct AnimationNetworkInterface
{
    int32_t (*GetStateCount)(Component& animation) = nullptr;
    void (*GetStates)(Component& animation, AnimationStateSyncRecord* records, int32_t count) = nullptr;
    void (*SetStates)(Component& animation, const AnimationStateSyncRecord* records, int32_t count) = nullptr;
};

// The record must stay valid until it is replaced; null removes it.
#define MORIX_MODULE_INTERFACE(slot, record)                                                                                               \
    struct record;                                                                                                                         \
    void Set##slot##Interface(const record* moduleInterface);                                                                              \
    const record* Get##slot##Interface();
#include "Runtime/Objects/Managers/ModuleInterfaces.inc"
#undef MORIX_MODULE_INTERFACE

// For the 3D physics module: true at the first box that overlaps the given one on all three
// axes (centres at most the sum of the extents apart on each), false for no boxes.
bool BoxOverlapsAnyBox(const AABB& box, const AABB* boxes, size_t count);
} // namespace morix
