using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using MorixEngine;
using MorixEngine.AI;

// Queries, paths, data, links and settings asked from a script, each answered as text the native
// side compares with its own answer (floats in round-trip form).
public static class NavMeshQueryScripts
{
    static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
    static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }
    static string Hit(bool found, NavMeshHit hit)
    {
        return (found ? "1" : "0") + " " + V(hit.position) + " " + V(hit.normal) + " " + F(hit.distance) + " " + hit.mask + " " + (hit.hit ? "1" : "0");
    }
    static string Corners(Vector3[] corners)
    {
        StringBuilder text = new StringBuilder();
        text.Append(corners.Length);
        foreach (Vector3 corner in corners)
            text.Append(" ").Append(V(corner));
        return text.ToString();
    }
    static NavMeshQueryFilter Filter(int agentTypeID, int areaMask)
    {
        NavMeshQueryFilter filter = new NavMeshQueryFilter();
        filter.agentTypeID = agentTypeID;
        filter.areaMask = areaMask;
        return filter;
    }

    public static string Sample(float x, float y, float z, float maxDistance, int areaMask)
    {
        NavMeshHit hit;
        bool found = NavMesh.SamplePosition(new Vector3(x, y, z), out hit, maxDistance, areaMask);
        return Hit(found, hit);
    }

    public static string SampleFilter(float x, float y, float z, float maxDistance, int agentTypeID, int areaMask)
    {
        NavMeshHit hit;
        bool found = NavMesh.SamplePosition(new Vector3(x, y, z), out hit, maxDistance, Filter(agentTypeID, areaMask));
        return Hit(found, hit);
    }

    public static string Raycast(float sx, float sy, float sz, float tx, float ty, float tz, int areaMask)
    {
        NavMeshHit hit;
        bool found = NavMesh.Raycast(new Vector3(sx, sy, sz), new Vector3(tx, ty, tz), out hit, areaMask);
        return Hit(found, hit);
    }

    public static string RaycastFilter(float sx, float sy, float sz, float tx, float ty, float tz, int agentTypeID, int areaMask)
    {
        NavMeshHit hit;
        bool found = NavMesh.Raycast(new Vector3(sx, sy, sz), new Vector3(tx, ty, tz), out hit, Filter(agentTypeID, areaMask));
        return Hit(found, hit);
    }

    public static string Edge(float x, float y, float z, int areaMask)
    {
        NavMeshHit hit;
        bool found = NavMesh.FindClosestEdge(new Vector3(x, y, z), out hit, areaMask);
        return Hit(found, hit);
    }

    public static string EdgeFilter(float x, float y, float z, int agentTypeID, int areaMask)
    {
        NavMeshHit hit;
        bool found = NavMesh.FindClosestEdge(new Vector3(x, y, z), out hit, Filter(agentTypeID, areaMask));
        return Hit(found, hit);
    }

    // "found status corners..." of a path with the project's area costs.
    public static string Path(float sx, float sy, float sz, float tx, float ty, float tz, int areaMask)
    {
        NavMeshPath path = new NavMeshPath();
        bool found = NavMesh.CalculatePath(new Vector3(sx, sy, sz), new Vector3(tx, ty, tz), areaMask, path);
        return (found ? "1 " : "0 ") + (int)path.status + " " + Corners(path.corners);
    }

    // The same through a filter whose cost array the call gets as it is: count costs of 1, the
    // one of area 3 (when the array reaches it) set to area3Cost.
    public static string PathCosts(float sx, float sy, float sz, float tx, float ty, float tz, int costCount, float area3Cost)
    {
        float[] costs = new float[costCount];
        for (int i = 0; i < costCount; ++i)
            costs[i] = i == 3 ? area3Cost : 1.0f;
        NavMeshPath path = new NavMeshPath();
        MethodInfo call = typeof(NavMesh).GetMethod("INTERNAL_CALL_CalculatePathFilterInternal", BindingFlags.NonPublic | BindingFlags.Static);
        object[] arguments = new object[] { new Vector3(sx, sy, sz), new Vector3(tx, ty, tz), path, -1, -1, costs };
        bool found = (bool)call.Invoke(null, arguments);
        return (found ? "1 " : "0 ") + (int)path.status + " " + Corners(path.corners);
    }

    // An array of one keeps its sentinel and gets no corner.
    public static string CornersIntoOne(float sx, float sy, float sz, float tx, float ty, float tz)
    {
        NavMeshPath path = new NavMeshPath();
        NavMesh.CalculatePath(new Vector3(sx, sy, sz), new Vector3(tx, ty, tz), NavMesh.AllAreas, path);
        Vector3[] one = new Vector3[] { new Vector3(7, 8, 9) };
        int count = path.GetCornersNonAlloc(one);
        int none = path.GetCornersNonAlloc(null);
        Vector3[] four = new Vector3[4];
        int written = path.GetCornersNonAlloc(four);
        return count + " " + V(one[0]) + " " + none + " " + written + " " + V(four[0]);
    }

    // A new path: no corners, status 2; after a clear the corners go and the status stays.
    public static string NewAndClearedPaths(float sx, float sy, float sz, float tx, float ty, float tz)
    {
        NavMeshPath fresh = new NavMeshPath();
        string text = fresh.corners.Length + " " + (int)fresh.status + " " + fresh.GetCornersNonAlloc(new Vector3[4]);
        NavMeshPath path = new NavMeshPath();
        NavMesh.CalculatePath(new Vector3(sx, sy, sz), new Vector3(tx, ty, tz), NavMesh.AllAreas, path);
        text += " " + path.corners.Length;
        path.ClearCorners();
        return text + " " + path.corners.Length + " " + (int)path.status;
    }

    // A path whose native path is gone: the message of each call.
    public static string DestroyedPath()
    {
        NavMeshPath path = new NavMeshPath();
        MethodInfo destroy = typeof(NavMeshPath).GetMethod("DestroyNavMeshPath", BindingFlags.NonPublic | BindingFlags.Instance);
        destroy.Invoke(path, null);
        destroy.Invoke(path, null);
        string text = "";
        try { text += (int)path.status; } catch (System.NullReferenceException e) { text += "status:" + e.Message; }
        try { NavMesh.CalculatePath(Vector3.zero, Vector3.one, NavMesh.AllAreas, path); } catch (System.NullReferenceException e) { text += " path:" + e.Message; }
        try { path.GetCornersNonAlloc(new Vector3[4]); } catch (System.NullReferenceException e) { text += " corners:" + e.Message; }
        try { NavMesh.CalculatePath(Vector3.zero, Vector3.one, NavMesh.AllAreas, null); } catch (System.NullReferenceException) { text += " null"; }
        return text;
    }

    // n sampled positions at the point; the number found.
    public static int SampleMany(int n, float x, float y, float z, float maxDistance)
    {
        int found = 0;
        Vector3 point = new Vector3(x, y, z);
        NavMeshHit hit;
        for (int i = 0; i < n; ++i)
            if (NavMesh.SamplePosition(point, out hit, maxDistance, NavMesh.AllAreas))
                ++found;
        return found;
    }

    public static string UnknownAgentType(int agentTypeID)
    {
        string name = NavMesh.GetSettingsNameFromID(agentTypeID);
        return NavMesh.GetSettingsByID(agentTypeID).agentTypeID + " " + NavMesh.GetSettingsByIndex(-3).agentTypeID + " [" + name + "] " +
               (name != null ? "string" : "null");
    }

    // "count id ..." of the agent types after one is made and after it is removed.
    public static string AgentTypes()
    {
        NavMeshBuildSettings made = NavMesh.CreateSettings();
        string text = NavMesh.GetSettingsCount() + " " + (NavMesh.GetSettingsByIndex(NavMesh.GetSettingsCount() - 1).agentTypeID == made.agentTypeID) + " " +
                      F(NavMesh.GetSettingsByID(made.agentTypeID).agentRadius) + " [" + NavMesh.GetSettingsNameFromID(0) + "]";
        NavMesh.RemoveSettings(made.agentTypeID);
        return text + " " + NavMesh.GetSettingsCount() + " " + NavMesh.GetSettingsByID(made.agentTypeID).agentTypeID;
    }

#pragma warning disable 618
    public static string Areas()
    {
        NavMesh.SetAreaCost(3, 7.5f);
        NavMesh.SetLayerCost(4, 2.5f);
        return F(NavMesh.GetAreaCost(3)) + " " + F(NavMesh.GetLayerCost(4)) + " " + NavMesh.GetAreaFromName("Jump") + " " +
               NavMesh.GetNavMeshLayerFromName("Not Walkable") + " " + NavMesh.GetAreaFromName("no such area");
    }

    // "vertices indices areas" of both triangulations.
    public static string Triangulations()
    {
        NavMeshTriangulation triangulation = NavMesh.CalculateTriangulation();
        Vector3[] vertices;
        int[] indices;
        NavMesh.Triangulate(out vertices, out indices);
        NavMesh.AddOffMeshLinks();
        NavMesh.RestoreNavMesh();
        return triangulation.vertices.Length + " " + triangulation.indices.Length + " " + triangulation.areas.Length + " " + vertices.Length + " " +
               indices.Length;
    }

    // Every vertex, index and area of the triangulation.
    public static string TriangulationText()
    {
        NavMeshTriangulation triangulation = NavMesh.CalculateTriangulation();
        StringBuilder text = new StringBuilder();
        foreach (Vector3 v in triangulation.vertices)
            text.Append(V(v)).Append(";");
        text.Append("|");
        foreach (int i in triangulation.indices)
            text.Append(i).Append(" ");
        text.Append("|");
        foreach (int a in triangulation.areas)
            text.Append(a).Append(" ");
        return text.ToString();
    }
#pragma warning restore 618

    public static string CrowdSettings(float seconds, int iterations)
    {
        NavMesh.avoidancePredictionTime = seconds;
        NavMesh.pathfindingIterationsPerFrame = iterations;
        return F(NavMesh.avoidancePredictionTime) + " " + NavMesh.pathfindingIterationsPerFrame;
    }

    static NavMeshDataInstance s_Instance;
    static NavMeshLinkInstance s_Link;

    // A data made by the script with agent type 7, placed and read back.
    public static NavMeshData MakeData()
    {
        NavMeshData data = new NavMeshData(7);
        data.position = new Vector3(1, 2, 3);
        data.rotation = new Quaternion(0, 0.6f, 0, 0.8f);
        return data;
    }

    public static string Placement(NavMeshData data)
    {
        Bounds box = data.sourceBounds;
        return V(data.position) + " " + F(data.rotation.y) + " " + F(data.rotation.w) + " " + V(box.center) + " " + V(box.extents);
    }

    public static string AddData(NavMeshData data, float x, float y, float z, float qy, float qw)
    {
        s_Instance = NavMesh.AddNavMeshData(data, new Vector3(x, y, z), new Quaternion(0, qy, 0, qw));
        return s_Instance.valid + " " + (s_Instance.owner == null ? "null" : s_Instance.owner.name);
    }

    public static string SetDataOwner(Object owner)
    {
        s_Instance.owner = owner;
        return s_Instance.owner == owner ? "same" : "other";
    }

    public static string RemoveData()
    {
        s_Instance.Remove();
        return s_Instance.valid ? "valid" : "removed";
    }

    public static string AddLink(float sx, float sz, float ex, float ez, int area, float px, float pz, float qy, float qw)
    {
        NavMeshLinkData link = new NavMeshLinkData();
        link.startPosition = new Vector3(sx, 0, sz);
        link.endPosition = new Vector3(ex, 0, ez);
        link.costModifier = -1;
        link.bidirectional = true;
        link.area = area;
        link.agentTypeID = -1;
        s_Link = NavMesh.AddLink(link, new Vector3(px, 0, pz), new Quaternion(0, qy, 0, qw));
        object handle = typeof(NavMeshLinkInstance).GetField("m_Handle", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(s_Link);
        return handle + " " + s_Link.valid;
    }

    public static string LinkOwner(Object owner)
    {
        string before = s_Link.owner == null ? "null" : "owned";
        s_Link.owner = owner;
        return before + " " + (s_Link.owner == owner ? "same" : "other");
    }

    public static string RemoveLink()
    {
        NavMesh.RemoveLink(s_Link);
        return s_Link.valid ? "valid" : "removed";
    }

    // The native object gone: every accessor throws with an empty message.
    public static string DeadData(NavMeshData data)
    {
        string text = "";
        try { text += V(data.position); } catch (System.NullReferenceException e) { text += "get[" + e.Message + "]"; }
        try { data.rotation = Quaternion.identity; } catch (System.NullReferenceException e) { text += " set[" + e.Message + "]"; }
        try { text += data.sourceBounds.center.x; } catch (System.NullReferenceException e) { text += " box[" + e.Message + "]"; }
        return text;
    }

    public static string Validation(float agentRadius, float agentHeight, float voxelSize)
    {
        NavMeshBuildSettings settings = NavMesh.GetSettingsByID(0);
        settings.agentRadius = agentRadius;
        settings.agentHeight = agentHeight;
        settings.overrideVoxelSize = true;
        settings.voxelSize = voxelSize;
        return string.Join("|", settings.ValidationReport(new Bounds(Vector3.zero, new Vector3(10, 10, 10))));
    }

    // The sources collected in the box (with markups) and under no root: their records' areas and
    // shapes, and the objects behind them.
    public static string Collect(int markupArea)
    {
        List<NavMeshBuildMarkup> markups = new List<NavMeshBuildMarkup>();
        NavMeshBuildMarkup markup = new NavMeshBuildMarkup();
        markup.overrideArea = true;
        markup.area = markupArea;
        markups.Add(markup);
        List<NavMeshBuildSource> sources = new List<NavMeshBuildSource>();
        NavMeshBuilder.CollectSources(new Bounds(Vector3.zero, new Vector3(100, 100, 100)), -1, NavMeshCollectGeometry.RenderMeshes, 0, markups, sources);
        StringBuilder text = new StringBuilder();
        text.Append(sources.Count);
        foreach (NavMeshBuildSource source in sources)
            text.Append(" ").Append((int)source.shape).Append(":").Append(source.area).Append(":").Append(source.component == null ? "none" : source.component.GetType().Name);
        List<NavMeshBuildSource> everything = new List<NavMeshBuildSource>();
        NavMeshBuilder.CollectSources((Transform)null, -1, NavMeshCollectGeometry.RenderMeshes, 0, new List<NavMeshBuildMarkup>(), everything);
        return text.Append(" / ").Append(everything.Count).ToString();
    }

    // The sources under the root with one markup painting a subtree: "count" then per source
    // "shape:area:component ID:component class:source object ID", then whether the markup reads
    // its root back.
    public static string CollectUnder(Transform root, Transform painted, int area)
    {
        NavMeshBuildMarkup markup = new NavMeshBuildMarkup();
        markup.overrideArea = true;
        markup.area = area;
        markup.root = painted;
        List<NavMeshBuildMarkup> markups = new List<NavMeshBuildMarkup>();
        markups.Add(markup);
        List<NavMeshBuildSource> sources = new List<NavMeshBuildSource>();
        NavMeshBuilder.CollectSources(root, -1, NavMeshCollectGeometry.RenderMeshes, 2, markups, sources);
        StringBuilder text = new StringBuilder();
        text.Append(sources.Count);
        foreach (NavMeshBuildSource source in sources)
            text.Append(" ").Append((int)source.shape).Append(":").Append(source.area).Append(":").Append(source.component.GetInstanceID())
                .Append(":").Append(source.component.GetType().Name).Append(":").Append(source.sourceObject.GetInstanceID());
        return text.Append(" ").Append(markups[0].root == painted ? "root" : "other").ToString();
    }

    // Sizes and offsets of the records the calls pass.
    public static string Layouts()
    {
        System.Type hit = typeof(NavMeshHit);
        System.Type link = typeof(NavMeshLinkData);
        return Marshal.SizeOf(hit) + " " + Marshal.OffsetOf(hit, "m_Normal") + " " + Marshal.OffsetOf(hit, "m_Distance") + " " +
               Marshal.OffsetOf(hit, "m_Mask") + " " + Marshal.OffsetOf(hit, "m_Hit") + " " + Marshal.SizeOf(link) + " " +
               Marshal.OffsetOf(link, "m_EndPosition") + " " + Marshal.OffsetOf(link, "m_CostModifier") + " " +
               Marshal.OffsetOf(link, "m_Bidirectional") + " " + Marshal.OffsetOf(link, "m_Width") + " " + Marshal.OffsetOf(link, "m_Area") + " " +
               Marshal.OffsetOf(link, "m_AgentTypeID") + " " + Marshal.SizeOf(typeof(NavMeshBuildMarkup)) + " " +
               Marshal.OffsetOf(typeof(NavMeshBuildMarkup), "m_InstanceID");
    }
}
