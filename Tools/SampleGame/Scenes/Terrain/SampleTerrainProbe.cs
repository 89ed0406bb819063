using System.Globalization;
using MorixEngine;

// In the terrain scene: at the scene's last frame (its frames-th update), after every Update,
// logs the active terrain's SampleHeight at each of the builder's points, its data's tree count
// and the height at which a ray cast straight down meets the terrain's collider, so that the log
// check holds them to the model of the scene file.
public class SampleTerrainProbe : MonoBehaviour
{
    // Written by the builder: the scene's frames, the (x, z) pairs sampled and the ray's (x, z).
    public int frames;
    public float[] points;
    public float[] ray;

    int m_Updates;

    void Update() { ++m_Updates; }

    static string Number(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

    void LateUpdate()
    {
        if (m_Updates != frames)
            return;
        Terrain terrain = Terrain.activeTerrain;
        if (terrain == null || terrain.terrainData == null)
        {
            Debug.Log("SampleGame: terrain: none active");
            return;
        }
        for (int i = 0; i + 1 < points.Length; i += 2)
        {
            float height = terrain.SampleHeight(new Vector3(points[i], 0.0f, points[i + 1]));
            Debug.Log("SampleGame: terrain height at " + Number(points[i]) + " " + Number(points[i + 1]) + ": " + Number(height));
        }
        Debug.Log("SampleGame: terrain trees: " + terrain.terrainData.treeInstanceCount);
        RaycastHit hit;
        if (Physics.Raycast(new Vector3(ray[0], 1000.0f, ray[1]), Vector3.down, out hit, 2000.0f))
            Debug.Log("SampleGame: terrain ray hit at " + Number(ray[0]) + " " + Number(ray[1]) + ": " + Number(hit.point.y));
        else
            Debug.Log("SampleGame: terrain ray hit at " + Number(ray[0]) + " " + Number(ray[1]) + ": none");
    }
}
