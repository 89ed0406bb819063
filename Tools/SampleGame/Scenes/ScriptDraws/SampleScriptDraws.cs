using MorixEngine;

// In a listed scene, on the camera: when the scene starts, makes a render texture and a checker
// texture of its own; sets the render texture as the target, clears it and draws one triangle
// into it procedurally, then copies the checker into one corner of it on the device. After the
// camera renders each frame it draws a quad showing that render texture with DrawMeshNow.
public class SampleScriptDraws : MonoBehaviour
{
    // Written by the builder (see the scene file's "scriptDraws").
    public int size;
    public float triangleCorner;
    public int checkerSize;
    public int checkerCell;
    public int copyX;
    public int copyY;
    // r, g, b, a of the clear colour, the triangle's and the checker's two.
    public float[] colors;
    public Vector3 quadPosition;
    public float quadScale;

    Material material;
    Mesh quad;
    RenderTexture target;

    Color ColorAt(int index) { return new Color(colors[4 * index], colors[4 * index + 1], colors[4 * index + 2], colors[4 * index + 3]); }

    static byte Byte(float value) { return (byte)System.Math.Round(Mathf.Clamp01(value) * 255f); }

    void Start()
    {
        Shader shader = Shader.Find("Sample/ScriptDraws");
        if (shader == null || colors == null || colors.Length != 16 || size < 1)
        {
            Debug.LogError("SampleGame: " + name + " finds no script-draws shader by name or has no draws to make");
            return;
        }
        material = new Material(shader);
        target = new RenderTexture(size, size, 24, RenderTextureFormat.ARGB32);
        target.filterMode = FilterMode.Point;
        target.Create();

        RenderTexture previous = RenderTexture.active;
        Graphics.SetRenderTarget(target.colorBuffer, target.depthBuffer);
        GL.Clear(true, true, ColorAt(0));
        material.SetColor("_Color", ColorAt(1));
        material.SetFloat("_Corner", triangleCorner);
        if (material.SetPass(0))
            Graphics.DrawProcedural(MeshTopology.Triangles, 3);
        RenderTexture.active = previous;

        var checker = new Texture2D(checkerSize, checkerSize, TextureFormat.RGBA32, false);
        var texels = new Color32[checkerSize * checkerSize];
        for (int y = 0; y < checkerSize; ++y)
            for (int x = 0; x < checkerSize; ++x)
            {
                Color color = ColorAt(2 + (x / checkerCell + y / checkerCell) % 2);
                texels[y * checkerSize + x] = new Color32(Byte(color.r), Byte(color.g), Byte(color.b), Byte(color.a));
            }
        checker.SetPixels32(texels);
        checker.Apply(false);
        Graphics.CopyTexture(checker, 0, 0, 0, 0, checkerSize, checkerSize, target, 0, 0, copyX, copyY);

        quad = new Mesh();
        quad.vertices = new[] { new Vector3(-1f, -1f, 0f), new Vector3(-1f, 1f, 0f), new Vector3(1f, 1f, 0f), new Vector3(1f, -1f, 0f) };
        quad.uv = new[] { new Vector2(0f, 0f), new Vector2(0f, 1f), new Vector2(1f, 1f), new Vector2(1f, 0f) };
        quad.triangles = new[] { 0, 1, 2, 0, 2, 3 };
        material.SetTexture("_MainTex", target);
    }

    void OnPostRender()
    {
        if (material == null || !material.SetPass(1))
            return;
        Graphics.DrawMeshNow(quad, Matrix4x4.TRS(quadPosition, Quaternion.identity, new Vector3(quadScale, quadScale, quadScale)));
    }
}
