#pragma once
// NavMeshAgent (class 195): a game object that walks on the navigation mesh. While the behaviour
// is in its update list (enabled on an active game object) and the world plays, it owns one crowd
// agent (m_AgentHandle, 0 while off the mesh), pushes its clamped settings to it with its
// transform's lossy scale folded into radius and height, and keeps the crowd agent and its
// Transform in step: outside moves of the transform reach the crowd at the start of each frame
// step (or before an operation that needs it), and after the crowd update every agent writes its
// position, its turn towards its velocity and, when asked, its alignment to the surface into its
// transform from parallel jobs that never split one hierarchy (NavMeshAgentTransforms.cpp).
//
// Stored form (no version): Behaviour's fields, then "m_AgentTypeID" (meta flag 0x800000),
// "m_Radius", "m_Speed", "m_Acceleration", "avoidancePriority", "m_AngularSpeed",
// "m_StoppingDistance", three bools, an alignment, "m_Height", "m_BaseOffset", "m_WalkableMask",
// "m_ObstacleAvoidanceType" (a 32-bit int). The handle, the manager index, the update flags and
// the deactivated link are run-time state. The reference remapping visits Behaviour's reference.
//
// Values out of range are clamped by CheckConsistency without a message; a NaN speed becomes 0
// (left as it was it would spread into every position the crowd computes for the agent).
//
// Threads: main thread, except UpdateTransformFromSimulation and the scale dispatch's
// ApplyParametersToCrowd, which job workers run, each on its own agent and crowd slot.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Modules/AI/Crowd/CrowdAgent.h"
#include "Modules/AI/Crowd/CrowdHandle.h"
#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"

namespace morix
{
class CrowdSimulation;
class NavMeshPath;
struct NavMeshQueryHit;
struct TransformHierarchy;

// The operations scripts call on a placed agent (AgentGuardNames.inc).
enum NavMeshAgentOperation : int32_t
{
#define MORIX_AGENT_OPERATION(operation, guard, syncFirst, offResult) kAgentOperation##operation,
#include "Modules/AI/Components/AgentGuardNames.inc"
#undef MORIX_AGENT_OPERATION
    kAgentOperationCount
};
// The guard name of an operation (null for one that logs nothing off the mesh) and whether it
// pushes an outside move first; null and false outside the table.
const char* GetAgentOperationGuardName(NavMeshAgentOperation operation);
bool AgentOperationSyncsFirst(NavMeshAgentOperation operation);

// An off-mesh link as the agent's read-outs give it; all zero when not filled.
struct OffMeshLinkData
{
    int32_t valid = 0;
    int32_t activated = 0;
    int32_t owner = 0;
    int32_t linkType = 0;
    Vector3f startPosition = Vector3f::zero;
    Vector3f endPosition = Vector3f::zero;
};

// What the agent asks of the OffMeshLink component (filled by that class): set the activated
// state of the component with this instance ID; false when the object is no such component.
// Without it every deactivated link is switched through the navigation manager.
struct NavMeshAgentLinkComponentCalls
{
    bool (*SetActivated)(int32_t instanceID, bool activated) = nullptr;
};
void SetNavMeshAgentLinkComponentCalls(const NavMeshAgentLinkComponentCalls* calls);

enum NavMeshAgentUpdateFlags : uint8_t
{
    kAgentUpdatePosition = 0x01,
    kAgentUpdateRotation = 0x02,
    kAgentUpdateUpAxis = 0x04,
};

class NavMeshAgent final : public Behaviour
{
public:
    static constexpr int32_t kClassID = 195;
    static constexpr int32_t kAwakeBucket = 17;
    static constexpr int32_t kAwakeOrder = -100;
    static constexpr float kMinimumSize = 1e-5f;
    static constexpr float kMaximumSpeed = 1e15f;

    explicit NavMeshAgent(MemoryLabel label);
    ~NavMeshAgent() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    // The second reset hook: radius, height and base offset fitted to the renderer's local
    // bounds, then the agent type whose size is nearest.
    void ResetDefaults() override { ResetToRendererBounds(); }
    void ResetToRendererBounds();
    void AddToManager() override;
    void RemoveFromManager() override;

    // The crowd agent's life. CreateCrowdAgent does nothing with a crowd agent already, outside
    // play mode or outside the update list; it warns when there is no mesh or no polygon near.
    void CreateCrowdAgent();
    void DestroyCrowdAgent();
    // CheckConsistency, then parameters and filter into the crowd when on the mesh.
    void ApplyParametersToCrowd();
    void ComputeScaledDimensions(float& radius, float& height) const;
    CrowdAgentParams MakeCrowdParameters() const;

    // Transform to crowd (NavMeshAgentTransforms.cpp). SynchronizeSimulation pushes the foot
    // point with the worker's query (0 on the main thread); the IfMoved form does so only when
    // the transform moved since the crowd last saw it, and logs the guard error off the mesh.
    void SynchronizeSimulation(CrowdSimulation& crowd, int worker);
    void SynchronizeSimulationIfMoved();
    // Crowd to transform, on a job worker: up axis, position, rotation into the hierarchy
    // arrays; true when a stored value changed.
    bool UpdateTransformFromSimulation(TransformHierarchy& hierarchy, int32_t element, float deltaTime);

    // Properties. Each setter stores, then pushes the clamped settings (ApplyParametersToCrowd),
    // except baseOffset (places the transform), agentTypeID (re-creates the crowd agent when it
    // differs) and the update bits.
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float value);
    float GetAngularSpeed() const { return m_AngularSpeed; }
    void SetAngularSpeed(float value);
    float GetAcceleration() const { return m_Acceleration; }
    void SetAcceleration(float value);
    float GetStoppingDistance() const { return m_StoppingDistance; }
    void SetStoppingDistance(float value);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float value);
    float GetHeight() const { return m_Height; }
    void SetHeight(float value);
    int32_t GetAvoidancePriority() const { return avoidancePriority; }
    void SetAvoidancePriority(int32_t value);
    int32_t GetObstacleAvoidanceType() const { return m_ObstacleAvoidanceType; }
    void SetObstacleAvoidanceType(int32_t value);
    bool GetAutoTraverseOffMeshLink() const { return m_AutoTraverseOffMeshLink; }
    void SetAutoTraverseOffMeshLink(bool value);
    bool GetAutoBraking() const { return m_AutoBraking; }
    void SetAutoBraking(bool value);
    bool GetAutoRepath() const { return m_AutoRepath; }
    void SetAutoRepath(bool value);
    uint32_t GetWalkableMask() const { return m_WalkableMask; }
    void SetWalkableMask(uint32_t value);
    float GetBaseOffset() const { return m_BaseOffset; }
    void SetBaseOffset(float value);
    int32_t GetAgentTypeID() const { return m_AgentTypeID; }
    void SetAgentTypeID(int32_t value);
    bool GetUpdatePosition() const { return (m_UpdateFlags & kAgentUpdatePosition) != 0; }
    void SetUpdatePosition(bool value);
    bool GetUpdateRotation() const { return (m_UpdateFlags & kAgentUpdateRotation) != 0; }
    void SetUpdateRotation(bool value);
    bool GetUpdateUpAxis() const { return (m_UpdateFlags & kAgentUpdateUpAxis) != 0; }
    void SetUpdateUpAxis(bool value);
    uint8_t GetUpdateFlags() const { return m_UpdateFlags; }
    bool IsOnNavMesh() const { return m_AgentHandle != 0; }
    CrowdHandle GetAgentHandle() const { return m_AgentHandle; }
    int32_t GetManagerIndex() const { return m_ManagerIndex; }

    // Navigation operations (NavMeshAgentOperations.cpp); off the mesh each logs its guard
    // error (AgentGuardNames.inc) and answers its neutral value. Non-finite positions and
    // offsets for Warp, Move and SetNextPosition are refused with an error and change nothing.
    bool SetDestination(const Vector3f& target);
    Vector3f GetDestination() const;
    float GetRemainingDistance();
    int32_t CalculatePolygonPath(const Vector3f& target, NavMeshPath& path);
    bool SetPath(const NavMeshPath& path);
    void CopyPathTo(NavMeshPath& path) const;
    void ResetPath();
    bool DistanceToEdge(NavMeshQueryHit& hit);
    bool Raycast(const Vector3f& target, NavMeshQueryHit& hit);
    // A NaN maximum distance counts as 0.
    bool SamplePathPosition(int32_t areaMask, float maxDistance, NavMeshQueryHit& hit);
    bool Warp(const Vector3f& position);
    void Move(const Vector3f& offset);
    void Stop();
    void Resume();
    bool IsStopped();
    void CompleteOffMeshLink();
    void SetAreaCost(int32_t area, float cost);
    float GetAreaCost(int32_t area);
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetDesiredVelocity() const;
    Vector3f GetSteeringTarget() const;
    Vector3f GetNextPosition();
    void SetNextPosition(const Vector3f& position);
    Vector3f GetPathEndPosition() const;
    bool IsOnOffMeshLink() const;
    bool HasPath() const;
    bool IsPathPending() const;
    bool IsPathStale() const;
    int32_t GetPathStatus() const;
    bool GetCurrentOffMeshLinkData(OffMeshLinkData& data) const;
    bool GetNextOffMeshLinkData(OffMeshLinkData& data) const;
    void ActivateCurrentOffMeshLink(bool activated);
    Object* GetOwner() const;
    uint32_t GetCurrentPolygonAreaMask() const;
    // The manager's accessors of the traversed link (0 when none or off the mesh).
    PolygonRef GetCurrentOffMeshLink() const;
    void SetCurrentOffMeshLink(PolygonRef link);
    int32_t GetDeactivatedLinkOwner() const { return m_DeactivatedLinkOwner; }
    PolygonRef GetDeactivatedLink() const { return m_DeactivatedLink; }

    static void InitializeClass();
    static void CleanupClass();
    // The two change systems, -1 outside the class's life.
    static int32_t GetAgentTransformSystem();
    static int32_t GetAgentScaleSystem();
    // The navigation manager's crowd, null without one; the game object's transform, or null.
    static CrowdSimulation* GetCrowd();
    Transform* GetAgentTransform() const;

private:
    // Moves the transform so that its local point (0, -m_BaseOffset, 0) lies on the crowd
    // agent's position, after pushing an outside move first.
    void PlaceTransformOnAgent();
    // The pending change of AgentTransformSystem on the element, if any.
    bool HasPendingTransformChange() const;
    // The guard and the sync-first step of an operation: false (guard error logged when the
    // operation has a guard name) off the mesh.
    bool BeginOperation(NavMeshAgentOperation operation);
    // Places the transform's local point (0, -m_BaseOffset, 0) on the crowd agent's position.
    void PlaceTransformAtAgentPosition();
    // The link being traversed, else the first corridor polygon; 0 off the mesh.
    PolygonRef CurrentPolygon() const;

    int32_t m_AgentTypeID;
    float m_Radius;
    float m_Height;
    float m_BaseOffset;
    float m_Speed;
    float m_AngularSpeed;
    float m_Acceleration;
    float m_StoppingDistance;
    CrowdHandle m_AgentHandle = 0;
    int32_t m_DeactivatedLinkOwner = 0;
    PolygonRef m_DeactivatedLink = 0;
    int32_t m_ManagerIndex = -1;
    int32_t m_ObstacleAvoidanceType;
    uint32_t m_WalkableMask;
    int32_t avoidancePriority;
    bool m_AutoTraverseOffMeshLink;
    bool m_AutoBraking;
    bool m_AutoRepath;
    uint8_t m_UpdateFlags = kAgentUpdatePosition | kAgentUpdateRotation | kAgentUpdateUpAxis;
};

// The frame step's two halves (the manager calls them through its component calls): the
// synchronisation dispatch of both change systems, and the write-back of every registered
// agent's crowd results into its transform.
void SynchronizeNavMeshAgents();
void UpdateNavMeshAgentTransforms(NavMeshAgent* const* agents, int32_t count, float deltaTime);

// Runs the write-back's jobs on the calling thread instead of the workers (the single-thread
// comparisons of the tests and benchmarks); the results are the same bits either way.
void SetNavMeshAgentJobsRunHere(bool runHere);
#if MORIX_TEST_FAULTS
// Tests only: the agent counts of the last write-back's jobs, in order (count of them given back).
int32_t GetLastNavMeshAgentJobSizes(int32_t* sizes, int32_t capacity);
#endif

// Class 195, module "AI". Main thread, before type indices are assigned.
void RegisterClass_NavMeshAgent();
} // namespace morix
