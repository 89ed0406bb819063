using System.Runtime.CompilerServices;
using MorixEngine;

// Engine operations on the renderer of a script's game object; the tests register them.
public static class RendererHooks
{
    // Disables then enables the game object's renderer.
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void ToggleRenderer(MonoBehaviour behaviour);
}

// Logs the visibility messages its game object's renderer receives.
public class VisibilityRecorder : MonoBehaviour
{
    public string label = "";
    void OnBecameVisible() { ScriptLog.Add("visible " + label); }
    void OnBecameInvisible() { ScriptLog.Add("invisible " + label); }
    void OnWillRenderObject() { ScriptLog.Add("will " + label); }
}

// Turns its renderer off and on again while the camera calls it.
public class RendererToggler : MonoBehaviour
{
    public string label = "";
    void OnWillRenderObject()
    {
        ScriptLog.Add("toggle " + label);
        RendererHooks.ToggleRenderer(this);
    }
}

// Destroys its game object, renderer included, the moment it is first seen.
public class VisibleDestroyer : MonoBehaviour
{
    public string label = "";
    void OnBecameVisible()
    {
        ScriptLog.Add("destroy " + label);
        ScriptHooks.DestroyGameObjectImmediate(this);
    }
    void OnWillRenderObject() { ScriptLog.Add("will " + label); }
    void OnBecameInvisible() { ScriptLog.Add("invisible " + label); }
}
