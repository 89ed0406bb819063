// The receivers of the Animator tests: clip events of every parameter kind, and the animator
// callbacks "OnAnimatorMove" (one applying the built-in root motion) and "OnAnimatorIK". Each appends to one shared log the test reads
// and clears with TakeLog.
using System.Collections;
using MorixEngine;

namespace Morix.AnimationTests
{
    public enum EventMood
    {
        Calm = 0,
        Angry = 3,
    }

    public class AnimatorEventReceiver : MonoBehaviour
    {
        public static string log = "";
        public string label = "";

        public static string TakeLog()
        {
            string taken = log.Trim();
            log = "";
            return taken;
        }

        static void Add(string entry) { log += entry + " "; }

        void Bare() { Add(label + "bare"); }
        void Number(float value) { Add(label + "float" + value.ToString("R")); }
        void Count(int value) { Add(label + "int" + value); }
        void Text(string value) { Add(label + "text:" + value); }
        void Mood(EventMood mood) { Add(label + "mood:" + mood); }
        void Target(Component target) { Add(label + (target == null ? "target:null" : "target:" + target.name)); }
        void Whole(AnimationEvent e)
        {
            Add(label + "event:" + e.functionName + "/" + e.stringParameter + "/" + e.intParameter + "/" +
                (e.isFiredByAnimator ? "animator" : e.isFiredByLegacy ? "legacy" : "none"));
        }
        void TwoParameters(int a, int b) { Add(label + "two"); }
        void DestroyClip(AnimationEvent e)
        {
            Add(label + "destroy");
            Object.DestroyImmediate(e.animatorClipInfo.clip, true);
        }
        IEnumerator Routine()
        {
            Add(label + "routine");
            yield return null;
            Add(label + "resumed");
        }
    }

    public class AnimatorCallbackReceiver : MonoBehaviour
    {
        void OnAnimatorMove() { AnimatorEventReceiver.log += "move "; }
        void OnAnimatorIK(int layer) { AnimatorEventReceiver.log += "ik" + layer + " "; }
    }

    // Takes the root motion over and hands it back to the built-in application.
    public class RootMotionApplier : MonoBehaviour
    {
        void OnAnimatorMove()
        {
            AnimatorEventReceiver.log += "apply ";
            GetComponent<Animator>().ApplyBuiltinRootMotion();
        }

        // Outside the root-motion step the call finds no step to apply to.
        public static void ApplyOutside(Animator animator) { animator.ApplyBuiltinRootMotion(); }
    }
}
