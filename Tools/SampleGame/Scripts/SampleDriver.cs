using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using MorixEngine;

// The sample game's native plug-in, in the data folder's "Plugins".
static class SampleGameNative
{
    // 42 once the engine has called the plug-in's load entry exactly once.
    [DllImport("SampleGameNative")]
    public static extern int SampleGameNativeValue();

    // Asks the player to quit the way the desktop does (a termination request).
    [DllImport("SampleGameNative")]
    public static extern void SampleGameRequestQuit();
}

// Drives the sample game: counts what the engine calls on it and on its companion, runs the
// checks once the frames are done, logs the outcome and quits.
//
// Checks that wait for scripting surfaces not built yet: Invoke, GetComponent, SendMessage,
// AddComponent on a game object made from code, Instantiate and Destroy; the frame count
// itself should come from "-quit-after-frames" through Application.GetValueForARGV, and the
// quit from Application.Quit.
public class SampleDriver : MonoBehaviour
{
    // Written by the builder.
    public int quitAfterFrames = 600;
    public string expectedNotes = "";
    public TextAsset notes;

    internal SampleCompanion companion;
    internal bool awoke;
    int m_Updates;
    int m_LateUpdates;
    int m_FixedUpdates;
    int m_FirstUpdateFrame = -1;
    int m_StartFrame = -1;
    int m_FrameAfterYieldNull = -1;
    float m_WaitBegan = -1.0f;
    float m_WaitEnded = -1.0f;
    bool m_Finished;

    void Awake()
    {
        awoke = true;
        Debug.Log("SampleGame: Awake");
    }

    IEnumerator Start()
    {
        m_StartFrame = Time.frameCount;
        yield return null;
        m_FrameAfterYieldNull = Time.frameCount;
        m_WaitBegan = Time.time;
        yield return new WaitForSeconds(0.25f);
        m_WaitEnded = Time.time;
    }

    void FixedUpdate()
    {
        ++m_FixedUpdates;
    }

    void Update()
    {
        if (m_FirstUpdateFrame < 0)
            m_FirstUpdateFrame = Time.frameCount;
        ++m_Updates;
        if (!m_Finished && quitAfterFrames > 0 && m_Updates >= quitAfterFrames)
            Finish();
    }

    void LateUpdate()
    {
        ++m_LateUpdates;
    }

    void OnApplicationQuit()
    {
        Debug.Log("SampleGame: OnApplicationQuit after " + m_Updates + " frames");
    }

    // Each check names what it exercised; add new ones here.
    List<KeyValuePair<string, Func<bool>>> Checks()
    {
        var checks = new List<KeyValuePair<string, Func<bool>>>();
        Action<string, Func<bool>> add = (name, check) => checks.Add(new KeyValuePair<string, Func<bool>>(name, check));
        add("Update once per frame", () => m_Updates == quitAfterFrames && Time.frameCount - m_FirstUpdateFrame + 1 == m_Updates);
        add("LateUpdate after every Update", () => m_LateUpdates == m_Updates - 1);
        add("FixedUpdate steps", () => m_FixedUpdates > 0);
        add("Start as a coroutine", () => m_StartFrame >= 0 && m_StartFrame <= m_FirstUpdateFrame);
        add("yield return null resumes the next frame", () => m_FrameAfterYieldNull == m_StartFrame + 1);
        add("WaitForSeconds", () => m_WaitEnded >= 0.0f && m_WaitEnded - m_WaitBegan >= 0.25f);
        add("Time", () => Time.time > 0.0f && Time.deltaTime >= 0.0f && Time.fixedDeltaTime > 0.0f);
        add("companion awoke after the driver", () => companion != null && companion.startedAfterDriverAwake);
        // The companion's Update of this frame may still be to come.
        add("companion updates", () => companion != null && companion.updates >= m_Updates - 1 && companion.updates <= m_Updates);
        add("int field", () => companion != null && companion.count == 7);
        add("string field", () => companion != null && companion.label == "companion");
        add("array field", () => companion != null && companion.values != null && companion.values.Length == 3 && companion.values[0] == 2 &&
                                 companion.values[1] == 3 && companion.values[2] == 5);
        add("reference to the driver", () => companion != null && companion.driver == this);
        add("TextAsset through the preload data", () => notes != null && notes.text == expectedNotes);
        add("math", () => (Quaternion.Euler(0.0f, 90.0f, 0.0f) * Vector3.forward - Vector3.right).magnitude < 1e-5f);
        add("native plug-in", () => SampleGameNative.SampleGameNativeValue() == 42);
        return checks;
    }

    void Finish()
    {
        m_Finished = true;
        string failed = null;
        foreach (KeyValuePair<string, Func<bool>> check in Checks())
        {
            bool passed;
            try
            {
                passed = check.Value();
            }
            catch (Exception exception)
            {
                Debug.LogException(exception);
                passed = false;
            }
            if (!passed)
            {
                failed = check.Key;
                break;
            }
        }
        if (failed == null)
            Debug.Log("SampleGame: " + m_Updates + " frames, checks passed");
        else
            Debug.LogError("SampleGame: check failed: " + failed + " (frame " + Time.frameCount + ", time " + Time.time + ", waited from " +
                           m_WaitBegan + " to " + m_WaitEnded + ", notes " + (notes == null ? "missing" : "\"" + notes.text + "\"") + ")");
        SampleGameNative.SampleGameRequestQuit();
    }
}
