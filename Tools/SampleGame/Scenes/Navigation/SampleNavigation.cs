using System.Collections.Generic;
using System.Globalization;
using System.Text;
using MorixEngine;
using MorixEngine.AI;

// The navigation scene's script, on the "Navigation" root. Without the run's
// -sample-navigation-walk it builds and logs the mesh and the paths only when that happens within
// the scene's frames, and never enables the agent. At its start it collects the render
// meshes under the root (all layers, area 0, the agent's subtree left out) and builds navigation
// data for agent type 0 from them over later frames. Once the build is done it adds the data,
// logs the mesh's triangulation and the corners of NavMesh.CalculatePath from the start to the
// target, enables the agent, logs the corners of the agent's own path there and sets its
// destination. From then on, in LateUpdate, it logs the agent's position each frame, counted
// from the frame the destination was set (0), from frame 1 (the first the crowd placed the agent
// on the mesh) up to checkedFrame, where it also logs hasPath,
// pathStatus and remainingDistance. Frames are counted from the destination so that the lines
// are the same however many frames the build took:
//   SampleGame: navigation triangulation: <vertices> vertices <triangles> triangles
//   SampleGame: navigation triangle <i>: area <a>: <x> <y> <z>; <x> <y> <z>; <x> <y> <z>
//   SampleGame: navigation path <mesh|agent>: status <s> corners <n>: <x> <y> <z>; ...
//   SampleGame: navigation agent frame <k>: <x> <y> <z>
//   SampleGame: navigation agent at frame <k>: hasPath <0|1> pathStatus <s> remainingDistance <d>
public class SampleNavigation : MonoBehaviour
{
    // Written by the builder.
    public int checkedFrame;
    public bool agentEnabled = true;
    // The agent's update flags are no part of its stored form: the script sets its turning.
    public bool updateRotation = true;
    public float[] settings;
    public float[] bounds;
    public float[] route;

    // While the scene's work goes on, the driver holds its last frame (NavigationDriving.cs); the
    // stage says what has not happened yet.
    internal static bool s_Busy;
    // Whether the run asked for the walk (-sample-navigation-walk).
    internal static bool s_Walk;
    internal static string s_SceneName = "";
    internal static string s_Stage = "";

    NavMeshData m_Data;
    NavMeshDataInstance m_Instance;
    AsyncOperation m_Build;
    NavMeshAgent m_Agent;
    bool m_Added;
    float m_Requested;
    int m_SinceDestination = -1;

    static string Number(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

    static string Point(Vector3 point) { return Number(point.x) + " " + Number(point.y) + " " + Number(point.z); }

    static string Corners(string which, NavMeshPath path)
    {
        Vector3[] corners = path.corners;
        var line = new StringBuilder("SampleGame: navigation path " + which + ": status " + (int)path.status + " corners " + corners.Length + ":");
        for (int i = 0; i < corners.Length; ++i)
            line.Append(i == 0 ? " " : "; ").Append(Point(corners[i]));
        return line.ToString();
    }

    void Awake()
    {
        s_Busy = s_Walk;
        s_SceneName = gameObject.scene.name;
        s_Stage = "did not finish building its navigation data";
    }

    void Start()
    {
        Transform agentTransform = transform.Find("Agent");
        m_Agent = agentTransform != null ? agentTransform.GetComponent<NavMeshAgent>() : null;
        if (m_Agent == null)
        {
            Debug.LogError("SampleGame: navigation: the scene has no agent");
            return;
        }
        var markups = new List<NavMeshBuildMarkup>();
        var markup = new NavMeshBuildMarkup();
        markup.root = agentTransform;
        markup.ignoreFromBuild = true;
        markups.Add(markup);
        var sources = new List<NavMeshBuildSource>();
        NavMeshBuilder.CollectSources(transform, ~0, NavMeshCollectGeometry.RenderMeshes, 0, markups, sources);
        NavMeshBuildSettings build = NavMesh.GetSettingsByID(0);
        build.agentRadius = settings[0];
        build.agentHeight = settings[1];
        build.agentClimb = settings[2];
        build.agentSlope = settings[3];
        build.minRegionArea = settings[4];
        build.overrideVoxelSize = true;
        build.voxelSize = settings[5];
        build.overrideTileSize = true;
        build.tileSize = (int)settings[6];
        m_Data = new NavMeshData(0);
        m_Requested = Time.realtimeSinceStartup;
        m_Build = NavMeshBuilder.UpdateNavMeshDataAsync(m_Data, build, sources,
                                                        new Bounds(new Vector3(bounds[0], bounds[1], bounds[2]), new Vector3(bounds[3], bounds[4], bounds[5])));
        Debug.Log("SampleGame: navigation sources: " + sources.Count);
        Debug.Log(s_Walk ? "SampleGame: navigation walk: held to frame " + checkedFrame + " after the destination"
                         : "SampleGame: navigation walk: not asked for (-sample-navigation-walk), the agent stays at its start");
    }

    void OnDestroy()
    {
        s_Busy = false;
        if (m_Data != null && !m_Added)
            NavMeshBuilder.Cancel(m_Data);
        if (m_Added)
            m_Instance.Remove();
    }

    void LogTriangulation()
    {
        NavMeshTriangulation mesh = NavMesh.CalculateTriangulation();
        Debug.Log("SampleGame: navigation triangulation: " + mesh.vertices.Length + " vertices " + mesh.areas.Length + " triangles");
        for (int i = 0; i < mesh.areas.Length; ++i)
            Debug.Log("SampleGame: navigation triangle " + i + ": area " + mesh.areas[i] + ": " + Point(mesh.vertices[mesh.indices[3 * i]]) + "; " +
                      Point(mesh.vertices[mesh.indices[3 * i + 1]]) + "; " + Point(mesh.vertices[mesh.indices[3 * i + 2]]));
    }

    void Update()
    {
        if (m_Added || m_Build == null || !m_Build.isDone)
            return;
        m_Added = true;
        // Real time, for scale beside Recast's own build of the tiles; no "navigation " line, so
        // that the scene's lines stay the same from run to run.
        Debug.Log("SampleGame: the navigation build took " + ((Time.realtimeSinceStartup - m_Requested) * 1000.0f).ToString("F3", CultureInfo.InvariantCulture) +
                  " ms from its request to the frame that saw it done");
        m_Instance = NavMesh.AddNavMeshData(m_Data);
        LogTriangulation();
        var start = new Vector3(route[0], route[1], route[2]);
        var target = new Vector3(route[3], route[4], route[5]);
        var path = new NavMeshPath();
        NavMesh.CalculatePath(start, target, NavMesh.AllAreas, path);
        Debug.Log(Corners("mesh", path));
        if (!agentEnabled || !s_Walk)
        {
            s_Busy = false;
            return;
        }
        s_Stage = "did not take its agent to the checked frame";
        m_Agent.updateRotation = updateRotation;
        m_Agent.enabled = true;
        var agentPath = new NavMeshPath();
        m_Agent.CalculatePath(target, agentPath);
        Debug.Log(Corners("agent", agentPath));
        if (!m_Agent.SetDestination(target))
            Debug.LogError("SampleGame: navigation: the agent refused its destination");
        m_SinceDestination = 0;
    }

    void LateUpdate()
    {
        if (m_SinceDestination < 0 || m_SinceDestination > checkedFrame)
            return;
        if (m_SinceDestination > 0)
            Debug.Log("SampleGame: navigation agent frame " + m_SinceDestination + ": " + Point(m_Agent.transform.position));
        if (m_SinceDestination == checkedFrame)
        {
            s_Busy = false;
            Debug.Log("SampleGame: navigation agent at frame " + m_SinceDestination + ": hasPath " + (m_Agent.hasPath ? 1 : 0) + " pathStatus " +
                      (int)m_Agent.pathStatus + " remainingDistance " + Number(m_Agent.remainingDistance));
        }
        ++m_SinceDestination;
    }
}
