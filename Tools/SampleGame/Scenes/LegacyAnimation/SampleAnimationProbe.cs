using System.Globalization;
using System.Text;
using MorixEngine;

// The legacy animation scene's marker script. Its float field `lift` is driven by the marker's
// clips; at its crossFadeFrame-th update it cross-fades the marker's Animation component to
// crossFadeClip over crossFadeLength seconds. From LateUpdate (after the animation step) it logs,
// once a frame, what the step left:
//   SampleGame: scene <scene>: animation frame <n> (frame <F>): state <name> enabled <True|False>
//     weight <w> time <t>; state ...; position <x> <y> <z> rotation <x> <y> <z> <w> lift <v>
// (on one line; its states in the order of stateNames), and the clips' event method logs
//   SampleGame: scene <scene>: animation frame <n> (frame <F>): event OnMarkerEvent <int parameter>
// <n> is the scene's frame as the driver counts it, the count of this script's updates. A scene
// whose component advances none of its states within its frames fails the driver's checks
// (FailureIn).
public class SampleAnimationProbe : MonoBehaviour
{
    // Written by the builder.
    public float lift;
    public string sceneName = "";
    public string[] stateNames = new string[0];
    public string crossFadeClip = "";
    public int crossFadeFrame;
    public float crossFadeLength;

    static SampleAnimationProbe s_Current;
    Animation m_Animation;
    int m_Updates;
    bool m_Advanced;

    static string Number(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

    string Prefix() { return "SampleGame: scene " + sceneName + ": animation frame " + m_Updates + " (frame " + Time.frameCount + "): "; }

    void Awake()
    {
        s_Current = this;
        m_Animation = GetComponent<Animation>();
    }

    void Update()
    {
        ++m_Updates;
        if (m_Updates == crossFadeFrame && m_Animation != null)
            m_Animation.CrossFade(crossFadeClip, crossFadeLength);
    }

    void LateUpdate()
    {
        var line = new StringBuilder(Prefix());
        foreach (string name in stateNames)
        {
            AnimationState state = m_Animation != null ? m_Animation[name] : null;
            if (state == null)
            {
                line.Append("state " + name + " missing; ");
                continue;
            }
            if (state.time != 0.0f)
                m_Advanced = true;
            line.Append("state " + name + " enabled " + (state.enabled ? "True" : "False") + " weight " + Number(state.weight) + " time " +
                        Number(state.time) + "; ");
        }
        Vector3 position = transform.localPosition;
        Quaternion rotation = transform.localRotation;
        line.Append("position " + Number(position.x) + " " + Number(position.y) + " " + Number(position.z) + " rotation " + Number(rotation.x) +
                    " " + Number(rotation.y) + " " + Number(rotation.z) + " " + Number(rotation.w) + " lift " + Number(lift));
        Debug.Log(line.ToString());
    }

    // The clips' event.
    void OnMarkerEvent(int value)
    {
        Debug.Log(Prefix() + "event OnMarkerEvent " + value);
    }

    void OnDestroy()
    {
        if (s_Current == this)
            s_Current = null;
    }

    // Null when the scene's probe saw a state's time advance; otherwise the failure the driver
    // names the scene with.
    public static string FailureIn(string scene)
    {
        if (s_Current == null || s_Current.sceneName != scene)
            return "the listed scene " + scene + "'s animation probe did not wake";
        if (!s_Current.m_Advanced)
            return "the listed scene " + scene + "'s Animation component advanced none of its states within its " + s_Current.m_Updates + " frames";
        return null;
    }
}
