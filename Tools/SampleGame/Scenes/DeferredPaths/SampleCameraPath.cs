using MorixEngine;

// On the camera of a scene that asks for a rendering path other than forward: when it starts on
// a device that draws (not the null device of a headless run), the camera's actual path must be
// the scene's renderingPath (2 legacy deferred lighting, 3 deferred shading); a camera that fell
// back to another path logs an error, which fails the game's checks, so that a forward picture
// of the scene cannot pass for a deferred one.
public class SampleCameraPath : MonoBehaviour
{
    // Written by the builder from the scene's constants.
    public int renderingPath = 1;

    void Start()
    {
        const int nullDeviceType = 4;
        if (SystemInfo.graphicsDeviceType == nullDeviceType)
            return;
        int actual = (int)GetComponent<Camera>().actualRenderingPath;
        if (actual != renderingPath)
            Debug.LogError("SampleGame: the camera draws on rendering path " + actual + ", not the scene's " + renderingPath);
        else
            Debug.Log("SampleGame: the camera draws on rendering path " + actual);
    }
}
