// Script components the legacy animation tests bind curves to, the receiver of their clip
// events, and the scripts that drive states through their managed class.
using System.Runtime.CompilerServices;
using MorixEngine;

namespace Morix.AnimationTests
{
    public class LegacyFields : MonoBehaviour
    {
        public float speed;
        public byte level;
        public Transform target;
    }

    public class OtherLegacyFields : MonoBehaviour
    {
        public float speed;
    }
}

namespace Morix.AnimationTests
{
    // Receives legacy clip events: each records its string parameter, then acts on it on the
    // state the test handed over ("settime", "pause", "resume", "reverse", "stop", "events").
    public class LegacyEventReceiver : MonoBehaviour
    {
        public static AnimationState state;
        public static string log = "";

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void StopState(AnimationState state);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void ReplaceEvents(AnimationState state);

        public static void Use(AnimationState s)
        {
            state = s;
            log = "";
        }

        public static string Log() { return log; }

        public void Hit(string action)
        {
            log += (log.Length == 0 ? "" : " ") + action;
            if (action.StartsWith("settime"))
                state.time = 1.5f;
            else if (action.StartsWith("pause"))
                state.speed = 0.0f;
            else if (action.StartsWith("reverse"))
                state.speed = -1.0f;
            else if (action.StartsWith("stop"))
                StopState(state);
            else if (action.StartsWith("events"))
                ReplaceEvents(state);
        }

        public void Counted(int value) { log += (log.Length == 0 ? "" : " ") + "int" + value; }
        public void Bare() { log += (log.Length == 0 ? "" : " ") + "bare"; }
        public void TwoParameters(int a, int b) { log += "never"; }
    }

    public static class LegacyStateScripts
    {
        static string F(float v) { return v.ToString("R", System.Globalization.CultureInfo.InvariantCulture); }

        // enabled weight wrapMode time normalizedTime speed normalizedSpeed length layer blendMode clip name
        public static string Describe(AnimationState s)
        {
            return s.enabled + " " + F(s.weight) + " " + (int)s.wrapMode + " " + F(s.time) + " " + F(s.normalizedTime) + " " + F(s.speed) +
                   " " + F(s.normalizedSpeed) + " " + F(s.length) + " " + s.layer + " " + (int)s.blendMode + " " +
                   (s.clip == null ? "null" : s.clip.name) + " " + s.name;
        }

        public static void SetAll(AnimationState s)
        {
            s.enabled = true;
            s.weight = 0.5f;
            s.wrapMode = WrapMode.Loop;
            s.time = 2.5f;
            s.layer = 3;
            s.blendMode = AnimationBlendMode.Additive;
            s.name = "Renamed";
        }

        public static void SetNormalized(AnimationState s, float time, float speed)
        {
            s.normalizedTime = time;
            s.normalizedSpeed = speed;
        }

        public static void SetSpeed(AnimationState s, float speed) { s.speed = speed; }
        public static void SetWeight(AnimationState s, float weight) { s.weight = weight; }
        public static void SetWrapMode(AnimationState s, int mode) { s.wrapMode = (WrapMode)mode; }
        public static void Mix(AnimationState s, Transform t, bool recursive) { s.AddMixingTransform(t, recursive); }
        public static void MixDefault(AnimationState s, Transform t) { s.AddMixingTransform(t); }
        public static void Unmix(AnimationState s, Transform t) { s.RemoveMixingTransform(t); }

        static string Try(System.Action action)
        {
            try
            {
                action();
                return "ok";
            }
            catch (System.Exception exception)
            {
                return exception.GetType().FullName + "|" + exception.Message;
            }
        }

        // Every call, each as "class|message" or "ok".
        public static string CallEverything(AnimationState s, Transform t)
        {
            string[] results = {
                Try(() => { bool v = s.enabled; }), Try(() => s.enabled = true), Try(() => { float v = s.weight; }), Try(() => s.weight = 1),
                Try(() => { WrapMode v = s.wrapMode; }), Try(() => s.wrapMode = WrapMode.Once), Try(() => { float v = s.time; }),
                Try(() => s.time = 1), Try(() => { float v = s.normalizedTime; }), Try(() => s.normalizedTime = 1),
                Try(() => { float v = s.speed; }), Try(() => s.speed = 1), Try(() => { float v = s.normalizedSpeed; }),
                Try(() => s.normalizedSpeed = 1), Try(() => { float v = s.length; }), Try(() => { int v = s.layer; }), Try(() => s.layer = 1),
                Try(() => { AnimationBlendMode v = s.blendMode; }), Try(() => s.blendMode = AnimationBlendMode.Blend),
                Try(() => { AnimationClip v = s.clip; }), Try(() => { string v = s.name; }), Try(() => s.name = "x"),
                Try(() => s.AddMixingTransform(t, true)), Try(() => s.RemoveMixingTransform(t)),
            };
            return string.Join(" ; ", results);
        }
    }
}
