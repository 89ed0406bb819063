using MorixEngine;

// What the builder sets on the DeferredPaths scenes' scripts.
public static partial class SampleGameConfiguration
{
    public static void ConfigureCameraPath(SampleCameraPath script, int renderingPath) { script.renderingPath = renderingPath; }
}
