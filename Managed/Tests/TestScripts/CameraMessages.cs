using MorixEngine;

// Logs the messages a camera's cull and render send to its game object's scripts, and the
// camera delegates that follow each.
public class CameraMessageRecorder : MonoBehaviour
{
    void OnEnable()
    {
        MorixEngine.Camera.onPreCull += PreCullDelegate;
        MorixEngine.Camera.onPreRender += PreRenderDelegate;
        MorixEngine.Camera.onPostRender += PostRenderDelegate;
    }
    void OnDisable()
    {
        MorixEngine.Camera.onPreCull -= PreCullDelegate;
        MorixEngine.Camera.onPreRender -= PreRenderDelegate;
        MorixEngine.Camera.onPostRender -= PostRenderDelegate;
    }
    void OnPreCull() { ScriptLog.Add("OnPreCull"); }
    void OnPreRender() { ScriptLog.Add("OnPreRender"); }
    void OnPostRender() { ScriptLog.Add("OnPostRender"); }
    static void PreCullDelegate(MorixEngine.Camera camera) { ScriptLog.Add("onPreCull"); }
    static void PreRenderDelegate(MorixEngine.Camera camera) { ScriptLog.Add("onPreRender"); }
    static void PostRenderDelegate(MorixEngine.Camera camera) { ScriptLog.Add("onPostRender"); }
}
