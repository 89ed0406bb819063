using MorixEngine;

// What the builder sets on the Cubemap scenes' scripts.
public static partial class SampleGameConfiguration
{
    public static void ConfigureCubemapCapture(SampleCubemapCapture script, Camera captureCamera, RenderTexture target)
    {
        script.captureCamera = captureCamera;
        script.target = target;
    }
}
