using MorixEngine;
using MorixEngine.Rendering;

// In a listed scene: records a command buffer when the scene starts and adds it to the camera
// at its event. The buffer takes a temporary render texture, clears it to a colour, and blits it
// over the camera's target through the corner shader (found by name), whose rectangle and tint
// are global values the buffer sets; the temporary goes back when the buffer has run.
public class SampleCommandBuffer : MonoBehaviour
{
    // Written by the builder.
    public int cameraEvent = 11;
    public int size = 16;
    public Color clearColor = new Color(1.0f, 1.0f, 1.0f, 1.0f);
    // Set as a vector: no colour-space conversion.
    public Color tint = new Color(1.0f, 1.0f, 1.0f, 1.0f);
    // x0, y0, x1, y1 as fractions of the target from its bottom left.
    public float rectX0 = 0.0f, rectY0 = 0.0f, rectX1 = 1.0f, rectY1 = 1.0f;

    CommandBuffer buffer;
    Material material;

    void Start()
    {
        Camera camera = GetComponent<Camera>();
        Shader shader = Shader.Find("Sample/CommandBufferCorner");
        if (camera == null || shader == null)
        {
            Debug.LogError("SampleGame: " + name + " finds no camera or no corner shader");
            return;
        }
        material = new Material(shader);
        int temporary = Shader.PropertyToID("_CornerTemporary");
        buffer = new CommandBuffer();
        buffer.name = "Sample corner";
        buffer.GetTemporaryRT(temporary, size, size, 0, FilterMode.Point, RenderTextureFormat.ARGB32);
        buffer.SetRenderTarget(temporary);
        buffer.ClearRenderTarget(false, true, clearColor);
        buffer.SetGlobalVector("_CornerRect", new Vector4(rectX0, rectY0, rectX1, rectY1));
        buffer.SetGlobalVector("_CornerTint", new Vector4(tint.r, tint.g, tint.b, tint.a));
        buffer.Blit(temporary, BuiltinRenderTextureType.CameraTarget, material);
        buffer.ReleaseTemporaryRT(temporary);
        camera.AddCommandBuffer((CameraEvent)cameraEvent, buffer);
    }

    void OnDestroy()
    {
        Camera camera = GetComponent<Camera>();
        if (camera != null && buffer != null)
            camera.RemoveCommandBuffer((CameraEvent)cameraEvent, buffer);
        if (buffer != null)
            buffer.Release();
    }
}
