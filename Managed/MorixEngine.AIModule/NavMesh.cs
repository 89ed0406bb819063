using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine.AI
{
    // What a hit query found: the point, the edge normal (zero when nothing blocked), the distance
    // from the query's source, the area bit of the polygon concerned and whether anything was hit.
    // The engine writes the nine words in place.
    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshHit
    {
        Vector3 m_Position;
        Vector3 m_Normal;
        float m_Distance;
        int m_Mask;
        int m_Hit;

        public Vector3 position { get { return m_Position; } set { m_Position = value; } }
        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
        public int mask { get { return m_Mask; } set { m_Mask = value; } }
        public bool hit { get { return m_Hit != 0; } set { m_Hit = value ? 1 : 0; } }
    }

    // The whole mesh as triangles: world-space vertices, three indices per triangle, one area each.
    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshTriangulation
    {
        public Vector3[] vertices;
        public int[] indices;
        public int[] areas;
    }

    // Which surfaces and areas a query walks, and the areas' costs (all 1 until set).
    public struct NavMeshQueryFilter
    {
        const int k_AreaCostElementCount = 32;
        float[] m_AreaCost;
        int m_AreaMask;
        int m_AgentTypeID;

        public int areaMask { get { return m_AreaMask; } set { m_AreaMask = value; } }
        public int agentTypeID { get { return m_AgentTypeID; } set { m_AgentTypeID = value; } }

        internal float[] costs { get { return m_AreaCost; } }

        public float GetAreaCost(int areaIndex)
        {
            if (m_AreaCost == null)
            {
                if (areaIndex < 0 || areaIndex >= k_AreaCostElementCount)
                    throw new IndexOutOfRangeException("areaIndex must be in the range [0, " + (k_AreaCostElementCount - 1) + "]");
                return 1.0f;
            }
            return m_AreaCost[areaIndex];
        }

        public void SetAreaCost(int areaIndex, float cost)
        {
            if (m_AreaCost == null)
            {
                m_AreaCost = new float[k_AreaCostElementCount];
                for (int j = 0; j < k_AreaCostElementCount; ++j)
                    m_AreaCost[j] = 1.0f;
            }
            m_AreaCost[areaIndex] = cost;
        }
    }

    // A script's link between two points, in the frame of the pose it is added with.
    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshLinkData
    {
        Vector3 m_StartPosition;
        Vector3 m_EndPosition;
        float m_CostModifier;
        int m_Bidirectional;
        float m_Width;
        int m_Area;
        int m_AgentTypeID;

        public Vector3 startPosition { get { return m_StartPosition; } set { m_StartPosition = value; } }
        public Vector3 endPosition { get { return m_EndPosition; } set { m_EndPosition = value; } }
        public float costModifier { get { return m_CostModifier; } set { m_CostModifier = value; } }
        public bool bidirectional { get { return m_Bidirectional != 0; } set { m_Bidirectional = value ? 1 : 0; } }
        public float width { get { return m_Width; } set { m_Width = value; } }
        public int area { get { return m_Area; } set { m_Area = value; } }
        public int agentTypeID { get { return m_AgentTypeID; } set { m_AgentTypeID = value; } }
    }

    // An added navigation data: its handle, valid until removed.
    public struct NavMeshDataInstance
    {
        int m_Handle;

        internal NavMeshDataInstance(int handle) { m_Handle = handle; }
        internal int id { get { return m_Handle; } }

        public bool valid { get { return m_Handle != 0 && NavMesh.IsValidNavMeshDataHandle(m_Handle); } }
        public void Remove() { NavMesh.RemoveNavMeshDataInternal(m_Handle); }

        public Object owner
        {
            get { return NavMesh.InternalGetOwner(m_Handle); }
            set
            {
                int ownerID = value != null ? value.GetInstanceID() : 0;
                if (!NavMesh.InternalSetOwner(m_Handle, ownerID))
                    Debug.LogError("Cannot set 'owner' on an invalid NavMeshDataInstance");
            }
        }
    }

    // An added script link: its handle, valid until removed.
    public struct NavMeshLinkInstance
    {
        int m_Handle;

        internal NavMeshLinkInstance(int handle) { m_Handle = handle; }
        internal int id { get { return m_Handle; } }

        public bool valid { get { return m_Handle != 0 && NavMesh.IsValidLinkHandle(m_Handle); } }
        public void Remove() { NavMesh.RemoveLinkInternal(m_Handle); }

        public Object owner
        {
            get { return NavMesh.InternalGetLinkOwner(m_Handle); }
            set
            {
                int ownerID = value != null ? value.GetInstanceID() : 0;
                if (!NavMesh.InternalSetLinkOwner(m_Handle, ownerID))
                    Debug.LogError("Cannot set 'owner' on an invalid NavMeshLinkInstance");
            }
        }
    }

    // The navigation mesh of the running game.
    public static class NavMesh
    {
        public const int AllAreas = -1;

        public delegate void OnNavMeshPreUpdate();

        // Raised once a frame before the navigation update moves agents and applies carving.
        public static OnNavMeshPreUpdate onPreUpdate;

        // Called by the navigation update with no arguments.
        static void Internal_CallOnNavMeshPreUpdate()
        {
            if (onPreUpdate != null)
                onPreUpdate();
        }

        public static bool Raycast(Vector3 sourcePosition, Vector3 targetPosition, out NavMeshHit hit, int areaMask)
        {
            return INTERNAL_CALL_Raycast(ref sourcePosition, ref targetPosition, out hit, areaMask);
        }

        public static bool Raycast(Vector3 sourcePosition, Vector3 targetPosition, out NavMeshHit hit, NavMeshQueryFilter filter)
        {
            return INTERNAL_CALL_RaycastFilter(ref sourcePosition, ref targetPosition, out hit, filter.agentTypeID, filter.areaMask);
        }

        public static bool FindClosestEdge(Vector3 sourcePosition, out NavMeshHit hit, int areaMask)
        {
            return INTERNAL_CALL_FindClosestEdge(ref sourcePosition, out hit, areaMask);
        }

        public static bool FindClosestEdge(Vector3 sourcePosition, out NavMeshHit hit, NavMeshQueryFilter filter)
        {
            return INTERNAL_CALL_FindClosestEdgeFilter(ref sourcePosition, out hit, filter.agentTypeID, filter.areaMask);
        }

        public static bool SamplePosition(Vector3 sourcePosition, out NavMeshHit hit, float maxDistance, int areaMask)
        {
            return INTERNAL_CALL_SamplePosition(ref sourcePosition, out hit, areaMask, maxDistance);
        }

        public static bool SamplePosition(Vector3 sourcePosition, out NavMeshHit hit, float maxDistance, NavMeshQueryFilter filter)
        {
            return INTERNAL_CALL_SamplePositionFilter(ref sourcePosition, out hit, filter.agentTypeID, filter.areaMask, maxDistance);
        }

        public static bool CalculatePath(Vector3 sourcePosition, Vector3 targetPosition, int areaMask, NavMeshPath path)
        {
            path.ClearCorners();
            return INTERNAL_CALL_CalculatePathInternal(ref sourcePosition, ref targetPosition, areaMask, path);
        }

        public static bool CalculatePath(Vector3 sourcePosition, Vector3 targetPosition, NavMeshQueryFilter filter, NavMeshPath path)
        {
            path.ClearCorners();
            return INTERNAL_CALL_CalculatePathFilterInternal(ref sourcePosition, ref targetPosition, path, filter.agentTypeID, filter.areaMask, filter.costs);
        }

        public static NavMeshTriangulation CalculateTriangulation()
        {
            object triangulation = TriangulateInternal();
            return triangulation != null ? (NavMeshTriangulation)triangulation : new NavMeshTriangulation();
        }

        public static float avoidancePredictionTime
        {
            get { return GetAvoidancePredictionTime(); }
            set { SetAvoidancePredictionTime(value); }
        }

        public static int pathfindingIterationsPerFrame
        {
            get { return GetPathfindingIterationsPerFrame(); }
            set { SetPathfindingIterationsPerFrame(value); }
        }

        public static NavMeshDataInstance AddNavMeshData(NavMeshData navMeshData)
        {
            if (navMeshData == null)
                throw new ArgumentNullException("navMeshData");
            return new NavMeshDataInstance(AddNavMeshDataInternal(navMeshData));
        }

        public static NavMeshDataInstance AddNavMeshData(NavMeshData navMeshData, Vector3 position, Quaternion rotation)
        {
            if (navMeshData == null)
                throw new ArgumentNullException("navMeshData");
            return new NavMeshDataInstance(INTERNAL_CALL_AddNavMeshDataTransformedInternal(navMeshData, ref position, ref rotation));
        }

        public static void RemoveNavMeshData(NavMeshDataInstance handle) { RemoveNavMeshDataInternal(handle.id); }

        public static NavMeshLinkInstance AddLink(NavMeshLinkData link)
        {
            Vector3 position = Vector3.zero;
            Quaternion rotation = Quaternion.identity;
            return new NavMeshLinkInstance(INTERNAL_CALL_AddLinkInternal(ref link, ref position, ref rotation));
        }

        public static NavMeshLinkInstance AddLink(NavMeshLinkData link, Vector3 position, Quaternion rotation)
        {
            return new NavMeshLinkInstance(INTERNAL_CALL_AddLinkInternal(ref link, ref position, ref rotation));
        }

        public static void RemoveLink(NavMeshLinkInstance handle) { RemoveLinkInternal(handle.id); }

        public static NavMeshBuildSettings CreateSettings()
        {
            NavMeshBuildSettings settings;
            INTERNAL_CALL_CreateSettings(out settings);
            return settings;
        }

        public static NavMeshBuildSettings GetSettingsByID(int agentTypeID)
        {
            NavMeshBuildSettings settings;
            INTERNAL_CALL_GetSettingsByID(agentTypeID, out settings);
            return settings;
        }

        public static NavMeshBuildSettings GetSettingsByIndex(int index)
        {
            NavMeshBuildSettings settings;
            INTERNAL_CALL_GetSettingsByIndex(index, out settings);
            return settings;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Raycast(ref Vector3 sourcePosition, ref Vector3 targetPosition, out NavMeshHit hit, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_RaycastFilter(ref Vector3 sourcePosition, ref Vector3 targetPosition, out NavMeshHit hit, int agentTypeID, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_FindClosestEdge(ref Vector3 sourcePosition, out NavMeshHit hit, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_FindClosestEdgeFilter(ref Vector3 sourcePosition, out NavMeshHit hit, int agentTypeID, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_SamplePosition(ref Vector3 sourcePosition, out NavMeshHit hit, int areaMask, float maxDistance);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_SamplePositionFilter(ref Vector3 sourcePosition, out NavMeshHit hit, int agentTypeID, int areaMask, float maxDistance);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_CalculatePathInternal(ref Vector3 sourcePosition, ref Vector3 targetPosition, int areaMask, NavMeshPath path);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_CalculatePathFilterInternal(ref Vector3 sourcePosition, ref Vector3 targetPosition, NavMeshPath path, int agentTypeID, int areaMask, float[] costs);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetAreaCost(int areaIndex, float cost);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetAreaCost(int areaIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetAreaFromName(string areaName);
        [Obsolete("Use SetAreaCost instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetLayerCost(int layer, float cost);
        [Obsolete("Use GetAreaCost instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetLayerCost(int layer);
        [Obsolete("Use GetAreaFromName instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetNavMeshLayerFromName(string layerName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern object TriangulateInternal();
        [Obsolete("Use CalculateTriangulation instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Triangulate(out Vector3[] vertices, out int[] indices);
        [Obsolete("The links come with the navigation data; this does nothing.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddOffMeshLinks();
        [Obsolete("The links come with the navigation data; this does nothing.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RestoreNavMesh();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetAvoidancePredictionTime(float t);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float GetAvoidancePredictionTime();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetPathfindingIterationsPerFrame(int iter);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetPathfindingIterationsPerFrame();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool IsValidNavMeshDataHandle(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool IsValidLinkHandle(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Object InternalGetOwner(int dataID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool InternalSetOwner(int dataID, int ownerID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Object InternalGetLinkOwner(int linkID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool InternalSetLinkOwner(int linkID, int ownerID);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int AddNavMeshDataInternal(NavMeshData navMeshData);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_AddNavMeshDataTransformedInternal(NavMeshData navMeshData, ref Vector3 position, ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void RemoveNavMeshDataInternal(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_AddLinkInternal(ref NavMeshLinkData link, ref Vector3 position, ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void RemoveLinkInternal(int handle);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CreateSettings(out NavMeshBuildSettings value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RemoveSettings(int agentTypeID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetSettingsByID(int agentTypeID, out NavMeshBuildSettings value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetSettingsByIndex(int index, out NavMeshBuildSettings value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetSettingsCount();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetSettingsNameFromID(int agentTypeID);
    }
}
