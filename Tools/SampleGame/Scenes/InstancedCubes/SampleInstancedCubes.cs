using MorixEngine;
using MorixEngine.Rendering;

// In a listed scene: draws the mesh once per matrix by one instanced draw each frame, for every
// camera; the same matrices every frame, so that the picture is known without timing.
public class SampleInstancedCubes : MonoBehaviour
{
    // Written by the builder: the world matrices row by row, 16 numbers each.
    public Mesh mesh;
    public Material material;
    public float[] matrices;
    public bool castShadows = true;
    public bool receiveShadows;

    Matrix4x4[] m_Matrices;

    void Awake()
    {
        int count = matrices != null ? matrices.Length / 16 : 0;
        m_Matrices = new Matrix4x4[count];
        for (int i = 0; i < count; ++i)
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    m_Matrices[i][row, column] = matrices[16 * i + 4 * row + column];
    }

    void Update()
    {
        if (m_Matrices.Length > 0)
            Graphics.DrawMeshInstanced(mesh, 0, material, m_Matrices, m_Matrices.Length, null,
                                       castShadows ? ShadowCastingMode.On : ShadowCastingMode.Off, receiveShadows, 0, null);
    }
}
