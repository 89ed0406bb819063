using MorixEngine;

// What the builder sets on the CameraViews scenes' scripts.
public static partial class SampleGameConfiguration
{
    // The rects as x, y, width and height each.
    public static void ConfigureCameraScripts(SampleCameraScripts script, string mainRect, string secondRect, float secondFieldOfView,
                                              int secondCullingMask, Renderer swapped, float r, float g, float b, float a)
    {
        script.mainRect = Numbers(mainRect).ToArray();
        script.secondRect = Numbers(secondRect).ToArray();
        script.secondFieldOfView = secondFieldOfView;
        script.secondCullingMask = secondCullingMask;
        script.swapped = swapped;
        script.swapColor = new Color(r, g, b, a);
    }
}
