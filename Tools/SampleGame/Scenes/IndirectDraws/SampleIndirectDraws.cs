using MorixEngine;

// In a listed scene, on the camera: draws a row of quads each frame by one indirect draw, the
// instance count read from a compute buffer the script filled when the scene started; each
// instance is moved along the row by the shader. Each frame it also asks for the same draw,
// moved aside, from a buffer it releases at once: that draw must show nothing.
public class SampleIndirectDraws : MonoBehaviour
{
    // Written by the builder (see the scene file's "indirectDraws").
    public int count = 1;
    public Vector3 quadPosition;
    public float quadScale = 1.0f;
    public Vector3 step;
    public Color color = new Color(1f, 1f, 1f, 1f);
    public Vector3 releasedOffset;

    Mesh quad;
    Mesh releasedQuad;
    Material material;
    ComputeBuffer arguments;

    Mesh MakeQuad(Vector3 centre)
    {
        var mesh = new Mesh();
        float s = quadScale;
        mesh.vertices = new[] { centre + new Vector3(-s, -s, 0f), centre + new Vector3(-s, s, 0f), centre + new Vector3(s, s, 0f),
                                centre + new Vector3(s, -s, 0f) };
        mesh.triangles = new[] { 0, 1, 2, 0, 2, 3 };
        mesh.RecalculateBounds();
        return mesh;
    }

    uint[] Counts()
    {
        // Index count, instance count, first index, base vertex, first instance.
        return new uint[] { 6, (uint)count, 0, 0, 0 };
    }

    void Start()
    {
        Shader shader = Shader.Find("Sample/IndirectRow");
        if (shader == null || count < 1)
        {
            Debug.LogError("SampleGame: " + name + " finds no indirect-row shader by name or has no quads to draw");
            return;
        }
        material = new Material(shader);
        material.SetColor("_Color", color);
        material.SetVector("_InstanceStep", new Vector4(step.x, step.y, step.z, 0f));
        quad = MakeQuad(quadPosition);
        releasedQuad = MakeQuad(quadPosition + releasedOffset);
        arguments = new ComputeBuffer(5, 4, ComputeBufferType.IndirectArguments);
        arguments.SetData(Counts());
    }

    void Update()
    {
        if (material == null)
            return;
        // The world box of every instance; the draw is placed at its centre, the origin.
        var bounds = new Bounds(Vector3.zero, new Vector3(100f, 100f, 100f));
        Graphics.DrawMeshInstancedIndirect(quad, 0, material, bounds, arguments);
        var released = new ComputeBuffer(5, 4, ComputeBufferType.IndirectArguments);
        released.SetData(Counts());
        Graphics.DrawMeshInstancedIndirect(releasedQuad, 0, material, bounds, released);
        released.Release();
    }

    void OnDestroy()
    {
        if (arguments != null)
            arguments.Release();
        arguments = null;
        if (material != null)
            Destroy(material);
        if (quad != null)
            Destroy(quad);
        if (releasedQuad != null)
            Destroy(releasedQuad);
    }
}
