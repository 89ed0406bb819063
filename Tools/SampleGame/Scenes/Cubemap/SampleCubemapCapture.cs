using MorixEngine;

// In a listed scene: renders the scene around the capture camera (a disabled camera that sees
// only the walls) into the cube render texture once, when the scene starts; the scene's camera
// shows that texture through its cube sky.
public class SampleCubemapCapture : MonoBehaviour
{
    // Written by the builder.
    public Camera captureCamera;
    public RenderTexture target;

    void Start()
    {
        bool rendered = captureCamera != null && captureCamera.RenderToCubemap(target);
        Debug.Log("SampleGame: cube rendered: " + rendered);
    }
}
