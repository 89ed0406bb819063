using MorixEngine;
using MorixEngine.Experimental.Playables;
using MorixEngine.Playables;

// In a listed scene, on the camera: when the scene starts, makes two cameras of its own that
// draw nothing but clear their render textures to one colour each, and a graph of a camera
// playable of each feeding a texture mixer at the two weights, the mixer the source of a texture
// output whose target a quad shows after the camera renders (the script-draws shader's textured
// pass, point-sampled). With effect set, the two camera playables feed, first then second, a
// material effect playable of the game's playable effect shader in place of the mixer, the
// weights its material's. The graph plays every frame; it goes with the scene.
public class SampleTexturePlayables : MonoBehaviour
{
    // Written by the builder (see the scene file's "texturePlayables").
    public int size = 16;
    // r, g, b, a of the first and second camera's clear colours.
    public float[] colors;
    public float firstWeight;
    public float secondWeight;
    public Vector3 quadPosition;
    public float quadScale = 1.0f;
    public bool effect;

    PlayableGraph graph;
    Material material;
    Material effectMaterial;
    Mesh quad;
    RenderTexture target;
    readonly GameObject[] cameras = new GameObject[2];
    readonly RenderTexture[] images = new RenderTexture[2];

    Camera MakeCamera(int index)
    {
        cameras[index] = new GameObject("Texture playable camera " + index);
        Camera camera = cameras[index].AddComponent<Camera>();
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(colors[4 * index], colors[4 * index + 1], colors[4 * index + 2], colors[4 * index + 3]);
        camera.cullingMask = 0;
        images[index] = new RenderTexture(size, size, 0, RenderTextureFormat.ARGB32);
        camera.targetTexture = images[index];
        return camera;
    }

    void Start()
    {
        Shader shader = Shader.Find("Sample/ScriptDraws");
        if (shader == null || colors == null || colors.Length != 8 || size < 1)
        {
            Debug.LogError("SampleGame: " + name + " finds no script-draws shader by name or has no texture playables to make");
            return;
        }
        material = new Material(shader);
        target = new RenderTexture(size, size, 0, RenderTextureFormat.ARGB32);
        target.filterMode = FilterMode.Point;
        target.Create();

        graph = PlayableGraph.Create();
        CameraPlayable first = CameraPlayable.Create(graph, MakeCamera(0));
        CameraPlayable second = CameraPlayable.Create(graph, MakeCamera(1));
        PlayableHandle source;
        if (effect)
        {
            Shader effectShader = Shader.Find("Sample/PlayableEffect");
            if (effectShader == null)
            {
                Debug.LogError("SampleGame: " + name + " finds no playable effect shader by name");
                return;
            }
            effectMaterial = new Material(effectShader);
            effectMaterial.SetFloat("_FirstWeight", firstWeight);
            effectMaterial.SetFloat("_SecondWeight", secondWeight);
            MaterialEffectPlayable materialEffect = MaterialEffectPlayable.Create(graph, effectMaterial, 0);
            source = materialEffect.GetHandle();
            source.SetInputCount(2);
        }
        else
        {
            source = TextureMixerPlayable.Create(graph).GetHandle();
        }
        graph.Connect(first.GetHandle(), 0, source, 0);
        graph.Connect(second.GetHandle(), 0, source, 1);
        if (!effect)
        {
            source.SetInputWeight(0, firstWeight);
            source.SetInputWeight(1, secondWeight);
        }
        TexturePlayableOutput output = graph.CreateTextureOutput("SampleGame texture");
        output.GetHandle().SetSourcePlayable(source);
        output.SetTarget(target);
        graph.Play();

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

    void OnDestroy()
    {
        if (graph.IsValid())
            graph.Destroy();
        for (int i = 0; i < 2; ++i)
        {
            if (cameras[i] != null)
                Destroy(cameras[i]);
            if (images[i] != null)
                Destroy(images[i]);
        }
        if (target != null)
            Destroy(target);
        if (effectMaterial != null)
            Destroy(effectMaterial);
    }
}
