// Scripts driving an Animator through its internal calls; each answers a text the native tests
// compare, or the exception's class and message.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using MorixEngine;
using MorixEngine.Playables;

namespace Morix.AnimationTests
{
    public static class AnimatorCalls
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        static string Caught(Action action)
        {
            try
            {
                action();
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().FullName + "|" + e.Message;
            }
        }

        // Three manual updates of 0.25 s recorded, then played back at 0.3: "<start> <stop> |
        // <start> <stop> <mode> | <mode> <playback time> <playback time after the stop>".
        public static string RecordAndPlayBack(Animator animator)
        {
            animator.StartRecording(0);
            string before = F(animator.recorderStartTime) + " " + F(animator.recorderStopTime);
            for (int i = 0; i < 3; ++i)
                animator.Update(0.25f);
            animator.StopRecording();
            string recorded = F(animator.recorderStartTime) + " " + F(animator.recorderStopTime) + " " + animator.recorderMode;
            animator.StartPlayback();
            animator.playbackTime = 0.3f;
            string playing = animator.recorderMode + " " + F(animator.playbackTime);
            animator.StopPlayback();
            return before + " | " + recorded + " | " + playing + " " + F(animator.playbackTime);
        }

        // The neutral answers of an Animator without a controller, one value per line.
        public static string NeutralAnswers(Animator animator)
        {
            var text = new StringBuilder();
            text.Append("layerCount ").Append(animator.layerCount).Append('\n');
            text.Append("layerName [").Append(animator.GetLayerName(0)).Append("]\n");
            text.Append("layerIndex ").Append(animator.GetLayerIndex("Base")).Append('\n');
            text.Append("layerWeight ").Append(F(animator.GetLayerWeight(0))).Append('\n');
            text.Append("stateHash ").Append(animator.GetCurrentAnimatorStateInfo(0).fullPathHash).Append('\n');
            text.Append("transition ").Append(animator.GetAnimatorTransitionInfo(0).nameHash).Append('\n');
            text.Append("clipCount ").Append(animator.GetCurrentAnimatorClipInfoCount(0)).Append('\n');
            text.Append("clips ").Append(animator.GetCurrentAnimatorClipInfo(0).Length).Append('\n');
            text.Append("inTransition ").Append(animator.IsInTransition(0)).Append('\n');
            text.Append("hasState ").Append(animator.HasState(0, 5)).Append('\n');
            text.Append("resolve [").Append(animator.ResolveHash(5)).Append("]\n");
            text.Append("getFloat ").Append(F(animator.GetFloat("Missing"))).Append('\n');
            text.Append("getInteger ").Append(animator.GetInteger("Missing")).Append('\n');
            text.Append("getBool ").Append(animator.GetBool(12)).Append('\n');
            text.Append("curve ").Append(animator.IsParameterControlledByCurve(12)).Append('\n');
            text.Append("parameters ").Append(animator.parameters.Length).Append(' ').Append(animator.parameterCount).Append('\n');
            Quaternion body = animator.bodyRotation;
            text.Append("bodyRotation ").Append(F(body.x)).Append(' ').Append(F(body.y)).Append(' ').Append(F(body.z)).Append(' ').Append(F(body.w)).Append('\n');
            Quaternion root = animator.rootRotation;
            text.Append("rootRotation ").Append(F(root.x)).Append(' ').Append(F(root.y)).Append(' ').Append(F(root.z)).Append(' ').Append(F(root.w)).Append('\n');
            Quaternion ik = animator.GetIKRotation(2);
            text.Append("ikRotation ").Append(F(ik.x)).Append(' ').Append(F(ik.y)).Append(' ').Append(F(ik.z)).Append(' ').Append(F(ik.w)).Append('\n');
            text.Append("humanScale ").Append(F(animator.humanScale)).Append('\n');
            text.Append("playbackTime ").Append(F(animator.playbackTime)).Append('\n');
            text.Append("matching ").Append(animator.isMatchingTarget).Append('\n');
            text.Append("graphValid ").Append(animator.playableGraph.IsValid()).Append('\n');
            text.Append("behaviour ").Append(animator.GetBehaviour<StateMachineBehaviour>() == null).Append('\n');
            text.Append("behaviours ").Append(animator.GetBehaviours<StateMachineBehaviour>().Length).Append('\n');
            return text.ToString();
        }

        // Sets the float by name with damping, then reads it back by hash.
        public static float DampedFloat(Animator animator, string name, float value, float dampTime, float deltaTime)
        {
            animator.SetFloat(name, value, dampTime, deltaTime);
            return animator.GetFloat(Animator.StringToHash(name));
        }

        public static float SetThenGetFloat(Animator animator, int id, float value)
        {
            animator.SetFloat(id, value);
            return animator.GetFloat(id);
        }

        // "<speed> <speed after a recording start>" for a speed of -1 while off and while recording.
        public static string NegativeSpeed(Animator animator)
        {
            animator.speed = -1.0f;
            string off = F(animator.speed);
            animator.StartRecording(0);
            string mode = animator.recorderMode.ToString();
            animator.speed = -1.0f;
            string recording = F(animator.speed);
            animator.StopRecording();
            animator.StopPlayback();
            return off + " " + mode + " " + recording + " " + F(animator.speed);
        }

        // The calls that check nothing, then one of every other kind, on a destroyed Animator.
        public static string DestroyedCalls(Animator animator)
        {
            var text = new StringBuilder();
            text.Append(Caught(() => text.Append(animator.IsControlled()).Append(' '))).Append('\n');
            text.Append(Caught(() => animator.recorderStartTime = 1.0f)).Append('\n');
            text.Append(Caught(() => animator.recorderStopTime = 1.0f)).Append('\n');
            text.Append(Caught(() => animator.SetFloat("Speed", 1.0f))).Append('\n');
            text.Append(Caught(() => animator.GetFloat(3))).Append('\n');
            text.Append(Caught(() => { var s = animator.speed; })).Append('\n');
            text.Append(Caught(() => animator.GetCurrentAnimatorStateInfo(0))).Append('\n');
            text.Append(Caught(() => animator.GetStats())).Append('\n');
            text.Append(Caught(() => { var g = animator.playableGraph; })).Append('\n');
            text.Append(Caught(() => animator.GetBehaviour(null))).Append('\n');
            text.Append(Caught(() => animator.InternalGetBehaviours(null))).Append('\n');
            return text.ToString();
        }

        public static string Stats(Animator animator) { return animator.GetStats(); }

        // A list with room for 8 holding three marked items: "<same array> <count> <version change>
        // <item 2 weight>" after the fill, or the exception.
        public static string FillClipInfoList(Animator animator)
        {
            var list = new List<AnimatorClipInfo>(8);
            for (int i = 0; i < 3; ++i)
                list.Add(new AnimatorClipInfo());
            var field = typeof(List<AnimatorClipInfo>).GetField("_items", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
            var version = typeof(List<AnimatorClipInfo>).GetField("_version", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
            object before = field.GetValue(list);
            int versionBefore = (int)version.GetValue(list);
            string result = Caught(() => animator.GetAnimatorClipInfoInternal(0, true, list));
            if (result != "ok")
                return result;
            int count = list.Count;
            return (ReferenceEquals(before, field.GetValue(list)) ? "same" : "new") + " " + count + " " + ((int)version.GetValue(list) - versionBefore) + " " +
                   ((AnimatorClipInfo[])field.GetValue(list)).Length;
        }

        public static string FillNotAList(Animator animator)
        {
            return Caught(() => animator.GetAnimatorClipInfoInternal(0, true, new object()));
        }

        // A list of 4-byte elements must not take the 8-byte records.
        public static string FillListOfInts(Animator animator)
        {
            return Caught(() => animator.GetAnimatorClipInfoInternal(0, true, new List<int>()));
        }
    }
}

namespace Morix.AnimationTests
{
    public static class AnimatorCallReflection
    {
        // "MorixEngine.<class>::<method>" of every internal call the classes declare, sorted, one a line;
        // of the controller playable only its classic calls.
        public static string InternalCalls()
        {
            var names = new System.Collections.Generic.List<string>();
            System.Type[] types = { typeof(Animator), typeof(AnimatorClipInfo), typeof(RuntimeAnimatorController), typeof(AnimatorUtility),
                                    typeof(MorixEngine.Animations.AnimatorControllerPlayable) };
            const System.Reflection.BindingFlags all = System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.NonPublic |
                                                       System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.Static |
                                                       System.Reflection.BindingFlags.DeclaredOnly;
            foreach (System.Type type in types)
                foreach (System.Reflection.MethodInfo method in type.GetMethods(all))
                {
                    if ((method.GetMethodImplementationFlags() & System.Reflection.MethodImplAttributes.InternalCall) == 0)
                        continue;
                    string owner = type.Namespace == "MorixEngine" ? type.Name : "Animations." + type.Name;
                    if (type == typeof(MorixEngine.Animations.AnimatorControllerPlayable) && !method.Name.StartsWith("INTERNAL_CALL_"))
                        continue;
                    names.Add("MorixEngine." + owner + "::" + method.Name);
                }
            names.Sort(System.StringComparer.Ordinal);
            return string.Join("\n", names.ToArray());
        }
    }
}

namespace Morix.AnimationTests
{
    public static class HumanAnimatorCalls
    {
        static string Q(Quaternion q)
        {
            return q.x.ToString("R", System.Globalization.CultureInfo.InvariantCulture) + " " + q.y.ToString("R", System.Globalization.CultureInfo.InvariantCulture) + " " +
                   q.z.ToString("R", System.Globalization.CultureInfo.InvariantCulture) + " " + q.w.ToString("R", System.Globalization.CultureInfo.InvariantCulture);
        }

        // The look-at weights set; then the goal rotation of the given goal set and read back.
        public static string LookAtAndGoal(Animator animator, int goal, float x, float y, float z, float w)
        {
            animator.SetLookAtWeight(0.5f, 1.0f, 0.4f, 0.2f, 0.7f);
            animator.SetIKRotation(goal, new Quaternion(x, y, z, w));
            return animator.isHuman + " " + Q(animator.GetIKRotation(goal)) + " | " + Q(animator.GetIKRotation(7));
        }
    }
}
