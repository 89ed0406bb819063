using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine.AI
{
    // How carefully an agent avoids others: none, or one of four presets of growing quality.
    public enum ObstacleAvoidanceType
    {
        NoObstacleAvoidance = 0,
        LowQualityObstacleAvoidance = 1,
        MedQualityObstacleAvoidance = 2,
        GoodQualityObstacleAvoidance = 3,
        HighQualityObstacleAvoidance = 4,
    }

    // An off-mesh link the agent is crossing or will cross next; valid is false for none.
    [StructLayout(LayoutKind.Sequential)]
    public struct OffMeshLinkData
    {
        int m_Valid;
        int m_Activated;
        int m_InstanceID;
        int m_LinkType;
        Vector3 m_StartPos;
        Vector3 m_EndPos;

        public bool valid { get { return m_Valid != 0; } }
        public bool activated { get { return m_Activated != 0; } }
        public int linkType { get { return m_LinkType; } }
        public int ownerInstanceID { get { return m_InstanceID; } }
        public Vector3 startPos { get { return m_StartPos; } }
        public Vector3 endPos { get { return m_EndPos; } }
        // The link component that made the link, or null.
        public OffMeshLink offMeshLink { get { return GetOffMeshLinkInternal(m_InstanceID); } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern OffMeshLink GetOffMeshLinkInternal(int instanceID);
    }

    // A game object that walks on the navigation mesh.
    public sealed class NavMeshAgent : Behaviour
    {
        public bool SetDestination(Vector3 target) { return INTERNAL_CALL_SetDestination(this, ref target); }

        public Vector3 destination
        {
            get { Vector3 value; INTERNAL_get_destination(out value); return value; }
            set { INTERNAL_set_destination(ref value); }
        }

        public extern float stoppingDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Vector3 velocity
        {
            get { Vector3 value; INTERNAL_get_velocity(out value); return value; }
            set { INTERNAL_set_velocity(ref value); }
        }

        public Vector3 nextPosition
        {
            get { Vector3 value; INTERNAL_get_nextPosition(out value); return value; }
            set { INTERNAL_set_nextPosition(ref value); }
        }

        public Vector3 steeringTarget { get { Vector3 value; INTERNAL_get_steeringTarget(out value); return value; } }
        public Vector3 desiredVelocity { get { Vector3 value; INTERNAL_get_desiredVelocity(out value); return value; } }
        public Vector3 pathEndPosition { get { Vector3 value; INTERNAL_get_pathEndPosition(out value); return value; } }

        public extern float remainingDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float baseOffset { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isOnOffMeshLink { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ActivateCurrentOffMeshLink(bool activated);

        public OffMeshLinkData currentOffMeshLinkData { get { return GetCurrentOffMeshLinkDataInternal(); } }
        public OffMeshLinkData nextOffMeshLinkData { get { return GetNextOffMeshLinkDataInternal(); } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern OffMeshLinkData GetCurrentOffMeshLinkDataInternal();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern OffMeshLinkData GetNextOffMeshLinkDataInternal();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CompleteOffMeshLink();

        public extern bool autoTraverseOffMeshLink { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool autoBraking { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool autoRepath { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool hasPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool pathPending { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isPathStale { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern NavMeshPathStatus pathStatus { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public bool Warp(Vector3 newPosition) { return INTERNAL_CALL_Warp(this, ref newPosition); }
        public void Move(Vector3 offset) { INTERNAL_CALL_Move(this, ref offset); }

        public void Stop() { StopInternal(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void StopInternal();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Resume();

        public extern bool isStopped { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetPath();

        // Follows the given path; false (and the agent's path reset) for an empty or invalid one.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SetPath(NavMeshPath path);

        // A copy of the agent's current path each time it is read.
        public NavMeshPath path
        {
            get { NavMeshPath copy = new NavMeshPath(); CopyPathTo(copy); return copy; }
            set { if (value == null) throw new System.NullReferenceException(); SetPath(value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void CopyPathTo(NavMeshPath path);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool FindClosestEdge(out NavMeshHit hit);

        public bool Raycast(Vector3 targetPosition, out NavMeshHit hit) { return INTERNAL_CALL_Raycast(this, ref targetPosition, out hit); }

        public bool CalculatePath(Vector3 targetPosition, NavMeshPath path)
        {
            path.ClearCorners();
            return INTERNAL_CALL_CalculatePathInternal(this, ref targetPosition, path);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SamplePathPosition(int areaMask, float maxDistance, out NavMeshHit hit);

        public extern int walkableMask { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int areaMask { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAreaCost(int areaIndex, float areaCost);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetAreaCost(int areaIndex);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetLayerCost(int layer, float cost);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetLayerCost(int layer);

        public Object navMeshOwner { get { return GetOwnerInternal(); } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern Object GetOwnerInternal();

        public extern int agentTypeID { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float speed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float angularSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float acceleration { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool updatePosition { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool updateRotation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool updateUpAxis { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float radius { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float height { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ObstacleAvoidanceType obstacleAvoidanceType { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int avoidancePriority { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isOnNavMesh { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_SetDestination(NavMeshAgent self, ref Vector3 target);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Warp(NavMeshAgent self, ref Vector3 newPosition);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Move(NavMeshAgent self, ref Vector3 offset);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Raycast(NavMeshAgent self, ref Vector3 targetPosition, out NavMeshHit hit);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_CalculatePathInternal(NavMeshAgent self, ref Vector3 targetPosition, NavMeshPath path);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_destination(out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_destination(ref Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_velocity(out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_velocity(ref Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_nextPosition(out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_nextPosition(ref Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_steeringTarget(out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_desiredVelocity(out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_pathEndPosition(out Vector3 value);
    }
}
