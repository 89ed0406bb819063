using System;
using System.Globalization;
using System.Reflection;
using System.Text;
using MorixEngine;

namespace Morix.Tests
{
    // Scripts editing and evaluating curves; each answers what it saw as text.
    public static class CurveScripts
    {
        // Where a script puts what it reads only to see whether the read throws.
        public static object LastRead;

        // The curves the scripts made, kept until the test has its answer.
        static readonly System.Collections.Generic.List<AnimationCurve> s_Made = new System.Collections.Generic.List<AnimationCurve>();

        static AnimationCurve Made(AnimationCurve curve)
        {
            s_Made.Add(curve);
            return curve;
        }

        static string Describe(AnimationCurve curve)
        {
            StringBuilder text = new StringBuilder();
            Keyframe[] keys = curve.keys;
            text.Append(keys.Length.ToString(CultureInfo.InvariantCulture)).Append(" keys:");
            foreach (Keyframe key in keys)
                text.Append(' ').Append(key.time.ToString(CultureInfo.InvariantCulture)).Append('=').Append(key.value.ToString(CultureInfo.InvariantCulture));
            return text.ToString();
        }

        static string Catch(string label, Action call)
        {
            string outcome = Outcome.Of(call);
            return label + ": " + (outcome == "returned" ? "ok" : outcome);
        }

        public static string DescendingKeysAreStoredAscending()
        {
            return Describe(Made(new AnimationCurve(new Keyframe(2f, 12f), new Keyframe(1f, 11f), new Keyframe(0f, 10f))));
        }

        public static string InvalidKeysAreDropped()
        {
            AnimationCurve curve = Made(new AnimationCurve());
            curve.keys = new Keyframe[] { new Keyframe(0f, 1f), new Keyframe(1f, float.NaN), new Keyframe(2f, 3f),
                                          new Keyframe(float.PositiveInfinity, 4f) };
            return Describe(curve);
        }

        public static string AddKeyAtAnExistingTimeIsRefused()
        {
            AnimationCurve curve = Made(new AnimationCurve(new Keyframe(0f, 1f), new Keyframe(1f, 2f)));
            int first = curve.AddKey(1f, 5f);
            int second = curve.AddKey(new Keyframe(0f, 9f));
            return first + " " + second + " " + Describe(curve);
        }

        public static string AddKeyReturnsTheSortedIndex()
        {
            AnimationCurve curve = Made(new AnimationCurve(new Keyframe(0f, 1f), new Keyframe(1f, 2f)));
            int first = curve.AddKey(new Keyframe(-1f, 5f));
            int second = curve.AddKey(0.5f, 7f);
            return first + " " + second + " " + Describe(curve);
        }

        public static string EmptyCurveHasNoKeys()
        {
            Keyframe[] keys = Made(new AnimationCurve()).keys;
            return keys.Length + " keys; " + keys.GetType().Name;
        }

        public static string MoveAndRemoveKeys()
        {
            AnimationCurve curve = Made(new AnimationCurve(new Keyframe(0f, 1f), new Keyframe(1f, 2f), new Keyframe(2f, 3f)));
            int moved = curve.MoveKey(0, new Keyframe(4f, 7f));
            curve.RemoveKey(0);
            curve.RemoveKey(0);
            return moved + " " + Describe(curve);
        }

        public static string WrapModesRoundTrip()
        {
            AnimationCurve curve = Made(new AnimationCurve());
            string made = curve.preWrapMode + " " + curve.postWrapMode;
            curve.preWrapMode = WrapMode.Loop;
            curve.postWrapMode = WrapMode.PingPong;
            string first = curve.preWrapMode + " " + curve.postWrapMode;
            curve.preWrapMode = WrapMode.Once;
            return made + "; " + first + "; " + curve.preWrapMode;
        }

        public static string IndexErrors()
        {
            AnimationCurve curve = Made(new AnimationCurve(new Keyframe(0f, 1f), new Keyframe(1f, 2f)));
            return string.Join("; ", new string[] {
                Catch("GetKey -1", () => LastRead = curve[-1]),
                Catch("GetKey 2", () => LastRead = curve[2]),
                Catch("MoveKey 2", () => curve.MoveKey(2, new Keyframe(5f, 5f))),
                Catch("RemoveKey -1", () => curve.RemoveKey(-1)),
                Catch("SmoothTangents 5", () => curve.SmoothTangents(5, 0f)),
                "last key " + curve[1].time.ToString(CultureInfo.InvariantCulture),
            });
        }

        public static string IndexErrorsAfterCleanup()
        {
            AnimationCurve curve = Made(new AnimationCurve(new Keyframe(0f, 1f)));
            MethodInfo cleanup = typeof(AnimationCurve).GetMethod("Cleanup", BindingFlags.Instance | BindingFlags.NonPublic);
            cleanup.Invoke(curve, null);
            return string.Join("; ", new string[] {
                Catch("GetKey 0", () => LastRead = curve[0]),
                Catch("GetKey -1", () => LastRead = curve[-1]),
                Catch("length", () => LastRead = curve.length),
                Catch("Evaluate", () => curve.Evaluate(0f)),
                Catch("keys", () => LastRead = curve.keys),
                Catch("AddKey", () => curve.AddKey(1f, 1f)),
                Catch("cleanup twice", () => cleanup.Invoke(curve, null)),
            });
        }

        // Collects the scripts' curves now: their finalizers free the native curves on the
        // finalizer thread before the next test runs.
        public static void CollectCurves()
        {
            s_Made.Clear();
            Finalizers.CollectAndWait();
        }

        // Keys (0, 0), (1, 2), (2, -1), the middle key smoothed, looping after the end.
        public static float[] EvaluateSmoothed(float[] times)
        {
            AnimationCurve curve = Made(new AnimationCurve(new Keyframe(0f, 0f), new Keyframe(1f, 2f), new Keyframe(2f, -1f)));
            curve.SmoothTangents(1, 0f);
            curve.postWrapMode = WrapMode.Loop;
            float[] values = new float[times.Length];
            for (int i = 0; i < times.Length; ++i)
                values[i] = curve.Evaluate(times[i]);
            return values;
        }
    }
}
