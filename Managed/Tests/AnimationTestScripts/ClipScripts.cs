// Animation clips as scripts make and query them; every answer is one line the native tests read.
using System;
using MorixEngine;

namespace Morix.AnimationTests
{
    public static class ClipScripts
    {
        static string Of(Action call)
        {
            try
            {
                call();
                return "returned";
            }
            catch (Exception exception)
            {
                return exception.GetType().FullName + "|" + exception.Message;
            }
        }

        public static AnimationClip Make()
        {
            return new AnimationClip();
        }

        static AnimationEvent Named(float time, string name)
        {
            AnimationEvent e = new AnimationEvent();
            e.time = time;
            e.functionName = name;
            return e;
        }

        // Builds a legacy clip from script: two position components on Arm, a removal by a
        // component name, events set out of order and added; the refusals' exceptions, then the
        // events read back.
        public static string BuildLegacy(AnimationClip clip)
        {
            clip.legacy = true;
            clip.SetCurve("Arm", typeof(Transform), "localPosition.y", new AnimationCurve(new Keyframe(0, 0, 0, 2), new Keyframe(1, 1, 0, 0)));
            clip.SetCurve("Arm", typeof(Transform), "localPosition.x", new AnimationCurve(new Keyframe(0.5f, 3)));
            clip.SetCurve("Arm", typeof(Transform), "localPosition.x", null);
            clip.SetCurve("Leg", typeof(Transform), "localScale.z", new AnimationCurve(new Keyframe(0, 5)));
            clip.SetCurve("Leg", typeof(Transform), "localScale", null);
            string nullType = Of(() => clip.SetCurve("Arm", null, "localPosition.x", null));
            clip.SetCurve("Arm", typeof(AnimatorEventReceiver), "label", new AnimationCurve(new Keyframe(0, 1)));
            clip.events = new AnimationEvent[] { Named(2, "c"), Named(0, "a"), Named(1, "b") };
            clip.AddEvent(Named(1, "b0"));
            string nullElement = Of(() => clip.events = new AnimationEvent[] { Named(5, "x"), null });
            string names = "";
            foreach (AnimationEvent e in clip.events)
                names += e.functionName + "@" + e.time + " ";
            return nullType + " / " + nullElement + " / " + names.Trim();
        }

        public static void ClearAndTurn(AnimationClip clip)
        {
            clip.EnsureQuaternionContinuity();
            clip.ClearCurves();
        }

        public static void Destroy(AnimationClip clip)
        {
            MorixEngine.Object.DestroyImmediate(clip);
        }

        // frameRate wrapMode legacy empty hasRootMotion length startTime stopTime humanMotion
        // isAnimatorMotion isLooping apparentSpeed
        public static string Describe(AnimationClip clip)
        {
            Motion motion = clip;
            return clip.frameRate + " " + (int)clip.wrapMode + " " + clip.legacy + " " + clip.empty + " " + clip.hasRootMotion + " " +
                   clip.length + " " + clip.startTime + " " + clip.stopTime + " " + clip.humanMotion + " " + motion.isAnimatorMotion + " " +
                   motion.isLooping + " " + motion.apparentSpeed;
        }

        // Writes through every setter; the bounds, wrap mode and legacy flag read back.
        public static string SetAndRead(AnimationClip clip, float rate)
        {
            clip.frameRate = rate;
            clip.wrapMode = WrapMode.Loop;
            clip.localBounds = new Bounds(new Vector3(1, 2, 3), new Vector3(4, 6, 8));
            clip.legacy = true;
            Bounds bounds = clip.localBounds;
            Motion motion = clip;
            return clip.frameRate + " " + (int)clip.wrapMode + " " + bounds.center.y + " " + bounds.extents.z + " " + clip.legacy + " " +
                   motion.legacy;
        }

        // Each call on a destroyed (or null) clip, its outcome joined by " ; "; then, for a destroyed
        // one, the two motion answers that never look at the object.
        public static string CallEverything(AnimationClip clip)
        {
            Motion motion = clip;
            Action[] calls = {
                () => { float v = clip.length; },
                () => { float v = clip.startTime; },
                () => { float v = clip.stopTime; },
                () => { float v = clip.frameRate; },
                () => { clip.frameRate = 30; },
                () => { WrapMode v = clip.wrapMode; },
                () => { clip.wrapMode = WrapMode.Once; },
                () => { Bounds v = clip.localBounds; },
                () => { clip.localBounds = new Bounds(); },
                () => { bool v = clip.legacy; },
                () => { clip.legacy = true; },
                () => { bool v = clip.humanMotion; },
                () => { bool v = clip.empty; },
                () => { bool v = clip.hasRootMotion; },
                () => { float v = motion.averageDuration; },
                () => { float v = motion.averageAngularSpeed; },
                () => { Vector3 v = motion.averageSpeed; },
                () => { float v = motion.apparentSpeed; },
                () => { bool v = motion.isLooping; },
                () => { bool v = motion.legacy; },
                () => { bool v = motion.isHumanMotion; },
            };
            string text = "";
            foreach (Action call in calls)
                text += (text.Length == 0 ? "" : " ; ") + Of(call);
            // A null reference throws in the caller before these two are reached at all.
            if ((object)clip == null)
                return text + " /";
            return text + " / " + motion.ValidateIfRetargetable(true) + " " + motion.isAnimatorMotion;
        }
    }
}
