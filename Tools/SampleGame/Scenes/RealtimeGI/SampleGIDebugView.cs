using MorixEngine;
using MorixEngineInternal;

// Drives the realtime GI's debug view in the realtime-GI scene (counted by its updates, so the
// frames are known): at its first frame it shows the irradiance texture (type 3) and plays the
// cycle, which then steps through the scene's GI renderers every two seconds while cameras
// render; at holdAtFrame it plays the cycle afresh from the first renderer, steps holdInstance
// renderers on and pauses there, so the renderer shown from then on is known.
public class SampleGIDebugView : MonoBehaviour
{
    public int holdAtFrame = 300;
    public int holdInstance = 3;

    int m_Updates;

    void Update()
    {
        ++m_Updates;
        if (m_Updates == 1)
        {
            GIDebugVisualisation.texType = 3;
            GIDebugVisualisation.PlayCycleMode();
            Debug.Log("SampleGame: the GI debug view shows texture type " + GIDebugVisualisation.texType + ", cycling " +
                      GIDebugVisualisation.cycleMode + ", paused " + GIDebugVisualisation.pauseCycleMode);
        }
        if (m_Updates == holdAtFrame)
        {
            GIDebugVisualisation.StopCycleMode();
            GIDebugVisualisation.PlayCycleMode();
            GIDebugVisualisation.CycleSkipInstances(holdInstance);
            GIDebugVisualisation.PauseCycleMode();
            Debug.Log("SampleGame: the GI debug view holds instance " + holdInstance + " at frame " + m_Updates + " of the scene, cycling " +
                      GIDebugVisualisation.cycleMode + ", paused " + GIDebugVisualisation.pauseCycleMode);
        }
    }
}
