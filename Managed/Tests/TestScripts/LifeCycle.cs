using System;
using System.Collections;
using System.Runtime.CompilerServices;
using System.Text;
using MorixEngine;

// What the life-cycle scripts did, in order, as one line of entries the native tests read.
public static class ScriptLog
{
    static StringBuilder s_Entries = new StringBuilder();

    public static void Add(string entry)
    {
        if (s_Entries.Length > 0)
            s_Entries.Append(' ');
        s_Entries.Append(entry);
    }

    public static string Take()
    {
        string entries = s_Entries.ToString();
        s_Entries.Length = 0;
        return entries;
    }
}

// Engine operations the scripts of the tests call; the tests register them.
public static class ScriptHooks
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void SetEnabled(MonoBehaviour behaviour, bool enabled);

    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void DestroyImmediate(MonoBehaviour behaviour);

    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void DestroyGameObjectImmediate(MonoBehaviour behaviour);
}

public class LifeCycleRecorder : MonoBehaviour
{
    public LifeCycleRecorder() { ScriptLog.Add("ctor"); }
    void Awake() { ScriptLog.Add("Awake"); }
    void OnEnable() { ScriptLog.Add("OnEnable"); }
    void Start() { ScriptLog.Add("Start"); }
    void FixedUpdate() { ScriptLog.Add("FixedUpdate"); }
    void Update() { ScriptLog.Add("Update"); }
    void LateUpdate() { ScriptLog.Add("LateUpdate"); }
    void OnDisable() { ScriptLog.Add("OnDisable"); }
    void OnDestroy() { ScriptLog.Add("OnDestroy"); }
}

public class StartOnly : MonoBehaviour
{
    void Start() { ScriptLog.Add("Start"); }
}

public class MainAndStart : MonoBehaviour
{
    void Main() { ScriptLog.Add("Main"); }
    void Start() { ScriptLog.Add("Start"); }
    void Update() { ScriptLog.Add("Update"); }
}

public class DisablesInAwake : MonoBehaviour
{
    void Awake()
    {
        ScriptLog.Add("Awake");
        ScriptHooks.SetEnabled(this, false);
    }
    void OnEnable() { ScriptLog.Add("OnEnable"); }
    void OnDisable() { ScriptLog.Add("OnDisable"); }
    void OnRenderImage(RenderTexture source, RenderTexture destination) { }
}

public class DestroysInOnDisable : MonoBehaviour
{
    void Awake() { ScriptLog.Add("Awake"); }
    void OnDisable()
    {
        ScriptLog.Add("OnDisable");
        ScriptHooks.DestroyImmediate(this);
    }
    void OnDisableINTERNAL() { ScriptLog.Add("OnDisableINTERNAL"); }
    void Start() { ScriptLog.Add("Start"); }
    void OnDestroy() { ScriptLog.Add("OnDestroy"); }
}

public class ThrowingAwake : MonoBehaviour
{
    void Awake() { throw new InvalidOperationException("awake failed"); }
    void OnEnable() { ScriptLog.Add("OnEnable"); }
}

public class SettingsRecorder : ScriptableObject
{
    void Awake() { ScriptLog.Add("Awake"); }
    void OnEnable() { ScriptLog.Add("OnEnable"); }
    void OnDisable() { ScriptLog.Add("OnDisable"); }
    void OnDestroy() { ScriptLog.Add("OnDestroy"); }
}

public class ImageEffects : MonoBehaviour
{
    [ImageEffectOpaque]
    [ImageEffectAfterScale]
    void OnRenderImage(RenderTexture source, RenderTexture destination) { ScriptLog.Add("OnRenderImage"); }
}

public class LdrImageEffect : MonoBehaviour
{
    [ImageEffectAfterScale]
    [ImageEffectTransformsToLDR]
    void OnRenderImage(RenderTexture source, RenderTexture destination) { }
    void OnRenderObject() { ScriptLog.Add("OnRenderObject"); }
    void OnGUI() { }
}

// A script component holding engine objects for the unused-asset collection: one in a field,
// one in a running coroutine (its enumerator holds the argument).
public class ObjectHolder : MonoBehaviour
{
    public MorixEngine.Object held;

    public static void Hold(ObjectHolder holder, MorixEngine.Object target) { holder.held = target; }

    IEnumerator HoldWhileRunning(MorixEngine.Object target)
    {
        while (true)
        {
            yield return null;
            if (ReferenceEquals(target, null))
                ScriptLog.Add("lost");
        }
    }
}

// Scriptable objects of three execution orders, numbered in the order they woke; each says
// its class and number when it is told it goes.
public static class UnloadOrder
{
    static int s_Next;
    public static int Next() { return s_Next++; }
}

public class UnloadOrderDefault : ScriptableObject
{
    int m_Number;
    void Awake() { m_Number = UnloadOrder.Next(); }
    void OnDisable() { ScriptLog.Add("Default" + m_Number); }
}

[DefaultExecutionOrder(5)]
public class UnloadOrderLate : ScriptableObject
{
    int m_Number;
    void Awake() { m_Number = UnloadOrder.Next(); }
    void OnDisable() { ScriptLog.Add("Late" + m_Number); }
}

[DefaultExecutionOrder(-1)]
public class UnloadOrderEarly : ScriptableObject
{
    int m_Number;
    void Awake() { m_Number = UnloadOrder.Next(); }
    void OnDisable() { ScriptLog.Add("Early" + m_Number); }
}
