using MorixEngine;

// In a listed scene: builds its game object's mesh when the scene loads, through the script
// Mesh class, from the corners and faces the builder wrote (the scene file's). Each face gets
// vertices of its own, so that the normals worked out from the triangles are the face's; a
// face of n corners is the fan of n - 2 triangles from its first corner, in the face's order
// (the engine's front side winds clockwise).
public class SampleScriptMesh : MonoBehaviour
{
    // Written by the builder: the corners' x, y, z; each face's corner count; the faces' corners
    // with their u and v, face after face.
    public float[] corners;
    public int[] faceSizes;
    public int[] faceCorners;
    public float[] faceUVs;

    void Awake()
    {
        MeshFilter filter = GetComponent<MeshFilter>();
        if (filter == null || corners == null || faceSizes == null || faceCorners == null || faceUVs == null)
        {
            Debug.LogError("SampleGame: " + name + " has no mesh filter or no mesh to build");
            return;
        }
        var vertices = new System.Collections.Generic.List<Vector3>();
        var uvs = new System.Collections.Generic.List<Vector2>();
        var triangles = new System.Collections.Generic.List<int>();
        int next = 0;
        foreach (int size in faceSizes)
        {
            int first = vertices.Count;
            for (int i = 0; i < size; ++i, ++next)
            {
                int corner = faceCorners[next];
                vertices.Add(new Vector3(corners[3 * corner], corners[3 * corner + 1], corners[3 * corner + 2]));
                uvs.Add(new Vector2(faceUVs[2 * next], faceUVs[2 * next + 1]));
            }
            for (int i = 1; i + 1 < size; ++i)
            {
                triangles.Add(first);
                triangles.Add(first + i);
                triangles.Add(first + i + 1);
            }
        }
        Mesh mesh = new Mesh();
        mesh.name = "Script " + name;
        mesh.vertices = vertices.ToArray();
        mesh.uv = uvs.ToArray();
        mesh.triangles = triangles.ToArray();
        mesh.RecalculateNormals();
        mesh.RecalculateBounds();
        filter.sharedMesh = mesh;
        Debug.Log("SampleGame: " + name + " draws the mesh its script built: " + mesh.vertexCount + " vertices, "
                  + (mesh.triangles.Length / 3) + " triangles, bounds centre " + mesh.bounds.center + " extents " + mesh.bounds.extents);
    }
}
