// "Morix.AnimationTestScripts.dll": state-machine behaviours that write what they hear into one
// log the native tests read, and classes that show how the module classifies a script.
using System;
using System.Runtime.CompilerServices;
using System.Text;
using MorixEngine;
using MorixEngine.Animations;
using MorixEngine.Playables;

namespace Morix.AnimationTests
{
    public static class BehaviourLog
    {
        static readonly StringBuilder s_Log = new StringBuilder();

        public static void Add(string entry)
        {
            if (s_Log.Length > 0)
                s_Log.Append('\n');
            s_Log.Append(entry);
        }

        public static string Take()
        {
            string text = s_Log.ToString();
            s_Log.Length = 0;
            return text;
        }

        public static string State(StateMachineBehaviour self, string method, Animator animator, AnimatorStateInfo info, int layer)
        {
            return self.GetInstanceID() + " " + method + " animator=" + (animator == null ? 0 : animator.GetInstanceID()) + " path=" +
                   info.fullPathHash + " name=" + info.shortNameHash + " time=" + info.normalizedTime + " layer=" + layer;
        }

        public static string Machine(StateMachineBehaviour self, string method, Animator animator, int path)
        {
            return self.GetInstanceID() + " " + method + " animator=" + (animator == null ? 0 : animator.GetInstanceID()) + " path=" + path;
        }

        public static unsafe string Handle(AnimatorControllerPlayable playable)
        {
            PlayableHandle handle = playable.GetHandle();
            return " handle=" + *(long*)&handle + ":" + *(uint*)((byte*)&handle + 8);
        }
    }

    // The native test's hook: what a behaviour asks of it in the middle of a message.
    public static class NativeHooks
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Notify(int request);
    }

    // Every message through the base parameter lists.
    public class RecordingBehaviour : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { BehaviourLog.Add(BehaviourLog.State(this, "OnStateEnter", animator, stateInfo, layerIndex)); }
        public override void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { BehaviourLog.Add(BehaviourLog.State(this, "OnStateExit", animator, stateInfo, layerIndex)); }
        public override void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { BehaviourLog.Add(BehaviourLog.State(this, "OnStateUpdate", animator, stateInfo, layerIndex)); }
        public override void OnStateMove(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { BehaviourLog.Add(BehaviourLog.State(this, "OnStateMove", animator, stateInfo, layerIndex)); }
        public override void OnStateIK(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { BehaviourLog.Add(BehaviourLog.State(this, "OnStateIK", animator, stateInfo, layerIndex)); }
        public override void OnStateMachineEnter(Animator animator, int stateMachinePathHash) { BehaviourLog.Add(BehaviourLog.Machine(this, "OnStateMachineEnter", animator, stateMachinePathHash)); }
        public override void OnStateMachineExit(Animator animator, int stateMachinePathHash) { BehaviourLog.Add(BehaviourLog.Machine(this, "OnStateMachineExit", animator, stateMachinePathHash)); }
    }

    // The messages of the passes by name and layer, beside the animator callbacks of the game
    // object (PassCallbacks), in one log.
    public class PassBehaviour : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { BehaviourLog.Add("OnStateEnter " + layerIndex); }
        public override void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { BehaviourLog.Add("OnStateExit " + layerIndex); }
        public override void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { BehaviourLog.Add("OnStateUpdate " + layerIndex); }
        public override void OnStateMove(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { BehaviourLog.Add("OnStateMove " + layerIndex); }
        public override void OnStateIK(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { BehaviourLog.Add("OnStateIK " + layerIndex); }
    }

    // The state messages with the state's full path hash.
    public class PathBehaviour : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { BehaviourLog.Add("OnStateEnter " + stateInfo.fullPathHash); }
        public override void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { BehaviourLog.Add("OnStateExit " + stateInfo.fullPathHash); }
        public override void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { BehaviourLog.Add("OnStateUpdate " + stateInfo.fullPathHash); }
    }

    public class PassCallbacks : MonoBehaviour
    {
        void OnAnimatorMove() { BehaviourLog.Add("OnAnimatorMove"); }
        void OnAnimatorIK(int layer) { BehaviourLog.Add("OnAnimatorIK " + layer); }
    }

    // Sets the chosen human bone's local rotation in every IK callback while bone is not -1, and
    // turns the head toward a point first while lookAt is set.
    public class BoneRotationCallbacks : MonoBehaviour
    {
        public static int bone = -1;
        public static bool lookAt;
        public static Quaternion rotation;
        public static void Choose(int humanBone, float x, float y, float z, float w, bool withLookAt)
        {
            bone = humanBone;
            rotation = new Quaternion(x, y, z, w);
            lookAt = withLookAt;
        }
        public static string BoneName(Animator animator, int humanBone)
        {
            Transform transform = animator.GetBoneTransform(humanBone);
            return transform == null ? "null" : transform.name;
        }
        void OnAnimatorIK(int layer)
        {
            BehaviourLog.Add("OnAnimatorIK " + layer);
            Animator animator = GetComponent<Animator>();
            if (lookAt)
            {
                animator.SetLookAtPosition(transform.position + new Vector3(3.0f, 1.0f, 0.5f));
                animator.SetLookAtWeight(1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
            }
            if (bone != -1)
                animator.SetBoneLocalRotation(bone, rotation);
        }
    }

    // In every IK callback while reach is set: the left hand goal at target with full weight,
    // logging the goal as read back.
    public class HandGoalCallbacks : MonoBehaviour
    {
        public static bool reach;
        public static Vector3 target;
        public static void Choose(bool withReach, float x, float y, float z)
        {
            reach = withReach;
            target = new Vector3(x, y, z);
        }
        void OnAnimatorIK(int layer)
        {
            if (!reach)
                return;
            Animator animator = GetComponent<Animator>();
            animator.SetIKPosition(2, target);
            animator.SetIKPositionWeight(2, 1.0f);
            Vector3 goal = animator.GetIKPosition(2);
            BehaviourLog.Add(goal.x.ToString("R") + " " + goal.y.ToString("R") + " " + goal.z.ToString("R") + " " + animator.GetIKPositionWeight(2).ToString("R"));
        }
    }

    // Jumps by the public Play and CrossFade forms, and where layer 0 stands.
    public static class AnimatorJumps
    {
        public static void Jump(Animator animator, string how)
        {
            switch (how)
            {
                case "crossfade": animator.CrossFade(11, 0.5f); break;
                case "crossfade-offset": animator.CrossFade(11, 0.5f, 0, 0.25f); break;
                case "play": animator.Play(10); break;
                case "play-at": animator.Play(11, 0, 0.5f); break;
                case "crossfade-fixed": animator.CrossFadeInFixedTime(11, 0.3f); break;
            }
        }
        public static string Where(Animator animator)
        {
            AnimatorStateInfo current = animator.GetCurrentAnimatorStateInfo(0);
            AnimatorStateInfo next = animator.GetNextAnimatorStateInfo(0);
            return "current " + current.fullPathHash + " " + current.normalizedTime.ToString("R") + " next " + next.fullPathHash + " " +
                   next.normalizedTime.ToString("R") + " transition " + animator.IsInTransition(0) + " " +
                   animator.GetAnimatorTransitionInfo(0).duration.ToString("R") + " " + animator.GetAnimatorTransitionInfo(0).hasFixedDuration;
        }
    }

    // A behaviour through an intermediate class: it hears what its base hears.
    public class DerivedRecordingBehaviour : RecordingBehaviour
    {
    }

    // The longer parameter lists, which take the controller playable.
    public class PlayableBehaviour : StateMachineBehaviour
    {
        public void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex, AnimatorControllerPlayable controller)
        {
            BehaviourLog.Add(BehaviourLog.State(this, "OnStateEnter", animator, stateInfo, layerIndex) + BehaviourLog.Handle(controller));
        }
        public void OnStateMachineEnter(Animator animator, int stateMachinePathHash, AnimatorControllerPlayable controller)
        {
            BehaviourLog.Add(BehaviourLog.Machine(this, "OnStateMachineEnter", animator, stateMachinePathHash) + BehaviourLog.Handle(controller));
        }
    }

    public class ThrowingBehaviour : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
        {
            BehaviourLog.Add(GetInstanceID() + " throws");
            throw new InvalidOperationException("behaviour failed");
        }
    }

    // Tries to destroy the Animator it hears from at once (refused while the passes run), then
    // deactivates its game object, which unbinds it.
    public class UnbindingBehaviour : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
        {
            BehaviourLog.Add("unbinds " + layerIndex);
            MorixEngine.Object.DestroyImmediate(animator);
            MorixEngine.Object.DestroyImmediate(animator.gameObject);
            animator.gameObject.SetActive(false);
        }
    }

    // Asks the native test, from inside its call, for request 1 (end the messages) or 2 (a new
    // controller in place of the one being walked).
    public class RequestingBehaviour : StateMachineBehaviour
    {
        public int request;

        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
        {
            BehaviourLog.Add(GetInstanceID() + " requests " + request);
            NativeHooks.Notify(request);
        }
    }

    // Methods of the message names whose parameter lists fit no message: left out of the method
    // table with a script error.
    public class WrongParametersBehaviour : StateMachineBehaviour
    {
        public void OnStateEnter(int layerIndex) { BehaviourLog.Add("wrong OnStateEnter"); }
        public void OnStateMachineExit(Animator animator, AnimatorStateInfo stateInfo) { BehaviourLog.Add("wrong OnStateMachineExit"); }
    }

    // The message lookup's rows. The base declares OnStateExit between the script's class and
    // StateMachineBehaviour, so the derived class is found to have it.
    public class SignatureBehaviourBase : StateMachineBehaviour
    {
        public override void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { BehaviourLog.Add("base OnStateExit layer=" + layerIndex); }
    }

    public class SignatureBehaviour : SignatureBehaviourBase
    {
        // Its last two parameters swapped: dropped with one error.
        public void OnStateEnter(Animator animator, int layerIndex, AnimatorStateInfo stateInfo) { BehaviourLog.Add("swapped OnStateEnter"); }
        // The core object class takes the animator.
        public void OnStateUpdate(object animator, AnimatorStateInfo stateInfo, int layerIndex) { BehaviourLog.Add("object OnStateUpdate " + (animator is Animator)); }
        // A base class of Animator takes it too.
        public void OnStateMove(Behaviour animator, AnimatorStateInfo stateInfo, int layerIndex) { BehaviourLog.Add("behaviour OnStateMove " + (animator is Animator)); }
        public void OnStateIK(Animator animator, AnimatorStateInfo stateInfo, int layerIndex, AnimatorControllerPlayable controller) { BehaviourLog.Add("playable OnStateIK" + BehaviourLog.Handle(controller)); }
        // A float where the path hash goes: dropped with an error.
        public void OnStateMachineEnter(Animator animator, float path) { BehaviourLog.Add("float OnStateMachineEnter"); }
        // One parameter past the longer list: the dispatcher would pass three, so it is dropped.
        public void OnStateMachineExit(Animator animator, int path, AnimatorControllerPlayable controller, int extra) { BehaviourLog.Add("long OnStateMachineExit"); }
    }

    [SharedBetweenAnimators]
    public class SharedBehaviour : StateMachineBehaviour
    {
    }

    // The hook of the native tests of behaviour instantiation, called from an Awake.
    public static class AwakeHooks
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Notify(int request);
    }

    // Logs its Awake and asks the native test, from inside it, for request 4 (a copy is awake
    // as soon as it is made).
    public class AwakeRequestingBehaviour : StateMachineBehaviour
    {
        void Awake()
        {
            BehaviourLog.Add(GetInstanceID() + " awake");
            AwakeHooks.Notify(4);
        }
    }

    [SharedBetweenAnimators]
    public class SharedDerivedBehaviour : RecordingBehaviour
    {
    }

    // A script object that is no state-machine behaviour, and one that only carries the attribute.
    public class PlainScriptableObject : ScriptableObject
    {
    }

    [SharedBetweenAnimators]
    public class SharedPlainScriptableObject : ScriptableObject
    {
    }

    public enum AnimatedMode
    {
        Off,
        Low,
        High,
    }

    // The fields curves may drive on a script: numbers, a flag, an enumeration, a nested value,
    // and references of which only the one to an engine component binds.
    public class AnimatedFields : MonoBehaviour
    {
        public float speed;
        public bool flag;
        public int count;
        public AnimatedMode mode;
        public Vector3 offset;
        public Transform target;
        public MorixEngine.Object anything;
        public MonoBehaviour other;
    }

    public struct CurveFieldsInner
    {
        public int before;
        public float amount;
    }

    // A field's holder of its own: curves never write through it.
    public class CurveFieldsBox
    {
        public float amount;
    }

    // Fields a script playable's clip drives.
    public class CurveFields : MorixEngine.Playables.PlayableBehaviour
    {
        public float speed;
        public double wide;
        public bool flag;
        public int count;
        public CurveFieldsInner inner;
        public CurveFieldsBox box = new CurveFieldsBox();
    }
}
