using MorixEngine;

// On the scene's camera: counts the camera's messages of each frame it renders and notes
// whether they came in their order (pre-cull, pre-render, post-render).
public class SampleCameraWatcher : MonoBehaviour
{
    internal int preCulls;
    internal int preRenders;
    internal int postRenders;
    internal bool outOfOrder;

    void OnPreCull()
    {
        outOfOrder |= preCulls != postRenders;
        ++preCulls;
    }

    void OnPreRender()
    {
        ++preRenders;
        outOfOrder |= preRenders != preCulls;
    }

    void OnPostRender()
    {
        ++postRenders;
        outOfOrder |= postRenders != preRenders;
    }
}
