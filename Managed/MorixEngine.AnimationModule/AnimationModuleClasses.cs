using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using MorixEngine.Playables;

[assembly: InternalsVisibleTo("Morix.AnimationTestScripts")]

namespace MorixEngine
{
    // An event a clip fires at its time; the engine fills one for every event it sends (no
    // constructor runs) and reads the first seven fields back when a script hands one in.
#pragma warning disable 649
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AnimationEvent
    {
        internal float m_Time;
        internal string m_FunctionName;
        internal string m_StringParameter;
        internal Object m_ObjectReferenceParameter;
        internal float m_FloatParameter;
        internal int m_IntParameter;
        internal int m_MessageOptions;
        // 0 at rest, 1 fired by a legacy state, 2 by an Animator.
        internal int m_Source;
        internal AnimationState m_StateSender;
#if !MORIX_WITHOUT_ANIMATOR_STATE_INFO
        internal AnimatorStateInfo m_AnimatorStateInfo;
#endif
#if !MORIX_WITHOUT_ANIMATOR_CLIP_INFO
        internal AnimatorClipInfo m_AnimatorClipInfo;
#endif

        public AnimationEvent()
        {
            m_FunctionName = "";
            m_StringParameter = "";
        }

        public float time { get { return m_Time; } set { m_Time = value; } }
        public string functionName { get { return m_FunctionName; } set { m_FunctionName = value; } }
        public string stringParameter { get { return m_StringParameter; } set { m_StringParameter = value; } }
        public Object objectReferenceParameter { get { return m_ObjectReferenceParameter; } set { m_ObjectReferenceParameter = value; } }
        public float floatParameter { get { return m_FloatParameter; } set { m_FloatParameter = value; } }
        public int intParameter { get { return m_IntParameter; } set { m_IntParameter = value; } }
        public bool isFiredByLegacy { get { return m_Source == 1; } }
        public bool isFiredByAnimator { get { return m_Source == 2; } }
        public AnimationState animationState { get { return m_StateSender; } }
#if !MORIX_WITHOUT_ANIMATOR_CLIP_INFO
        public AnimatorClipInfo animatorClipInfo { get { return m_AnimatorClipInfo; } }
#endif
    }
#pragma warning restore 649

#pragma warning disable 649
#if !MORIX_WITHOUT_ANIMATOR_CLIP_INFO
    // A clip an animator layer plays, with its weight.
    public partial struct AnimatorClipInfo
    {
        int m_ClipInstanceID;
        float m_Weight;

        internal int clipInstanceID { get { return m_ClipInstanceID; } }
        public float weight { get { return m_Weight; } }
    }
#endif

    // What the animator reports of a layer's transition.
    public struct AnimatorTransitionInfo
    {
        int m_FullPath;
        int m_UserName;
        int m_Name;
        bool m_HasFixedDuration;
        float m_Duration;
        float m_NormalizedTime;
        bool m_AnyState;
        int m_TransitionType;

        public int fullPathHash { get { return m_FullPath; } }
        public int userNameHash { get { return m_UserName; } }
        public int nameHash { get { return m_Name; } }
        public bool hasFixedDuration { get { return m_HasFixedDuration; } }
        public float duration { get { return m_Duration; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public bool anyState { get { return m_AnyState; } }
        internal int transitionType { get { return m_TransitionType; } }
    }

    // A bone of a human description: its name in the model and in the human body, and its
    // muscle limits (HumanDescription.cs).
    public struct HumanBone
    {
        string m_BoneName;
        string m_HumanName;
        public HumanLimit limit;

        public string boneName { get { return m_BoneName; } set { m_BoneName = value; } }
        public string humanName { get { return m_HumanName; } set { m_HumanName = value; } }
    }

    // A bone of an avatar's skeleton with its rest transform.
    public struct SkeletonBone
    {
        public string name;
        internal string parentName;
        public Vector3 position;
        public Quaternion rotation;
        public Vector3 scale;
    }
#pragma warning restore 649

    // A parameter of an animator controller.
    public class AnimatorControllerParameter
    {
        internal string m_Name = "";
        internal int m_Type;
        internal float m_DefaultFloat;
        internal int m_DefaultInt;
        internal bool m_DefaultBool;

        public string name { get { return m_Name; } }
        public int nameHash { get { return Animator.StringToHash(m_Name); } }
    }

    public sealed partial class Animator
    {
        // The hash under which the animator knows layers, states and parameters.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int StringToHash(string name);
    }
}

namespace MorixEngine.Animations
{
    public partial struct AnimatorControllerPlayable
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int StringToHash(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool CreateHandleInternal_Injected(ref PlayableGraph graph, RuntimeAnimatorController controller, ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern RuntimeAnimatorController GetAnimatorControllerInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetLayerCountInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string GetLayerNameInternal(ref PlayableHandle handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetLayerIndexInternal(ref PlayableHandle handle, string layerName);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetLayerWeightInternal(ref PlayableHandle handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetLayerWeightInternal(ref PlayableHandle handle, int layerIndex, float weight);
#if !MORIX_WITHOUT_ANIMATOR_STATE_INFO
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetCurrentAnimatorStateInfoInternal_Injected(ref PlayableHandle handle, int layerIndex, out AnimatorStateInfo info);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetNextAnimatorStateInfoInternal_Injected(ref PlayableHandle handle, int layerIndex, out AnimatorStateInfo info);
#endif
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetAnimatorTransitionInfoInternal_Injected(ref PlayableHandle handle, int layerIndex, out AnimatorTransitionInfo info);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetAnimatorClipInfoCountInternal(ref PlayableHandle handle, int layerIndex, bool current);
#if !MORIX_WITHOUT_ANIMATOR_CLIP_INFO
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern AnimatorClipInfo[] GetCurrentAnimatorClipInfoInternal(ref PlayableHandle handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern AnimatorClipInfo[] GetNextAnimatorClipInfoInternal(ref PlayableHandle handle, int layerIndex);
#endif
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool IsInTransitionInternal(ref PlayableHandle handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetParameterCountInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string ResolveHashInternal(ref PlayableHandle handle, int hash);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool HasStateInternal(ref PlayableHandle handle, int layerIndex, int stateID);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void PlayInternal(ref PlayableHandle handle, int stateNameHash, int layer, float normalizedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void PlayInFixedTimeInternal(ref PlayableHandle handle, int stateNameHash, int layer, float fixedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void CrossFadeInternal(ref PlayableHandle handle, int stateNameHash, int layer, float transitionDuration, float normalizedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void CrossFadeInFixedTimeInternal(ref PlayableHandle handle, int stateNameHash, int layer, float transitionDuration, float fixedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetFloatID(ref PlayableHandle handle, int id, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetFloatID(ref PlayableHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetIntegerID(ref PlayableHandle handle, int id, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetIntegerID(ref PlayableHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetBoolID(ref PlayableHandle handle, int id, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetBoolID(ref PlayableHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetTriggerID(ref PlayableHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void ResetTriggerID(ref PlayableHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool IsParameterControlledByCurveID(ref PlayableHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetFloatString(ref PlayableHandle handle, string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetFloatString(ref PlayableHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetIntegerString(ref PlayableHandle handle, string name, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetIntegerString(ref PlayableHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetBoolString(ref PlayableHandle handle, string name, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetBoolString(ref PlayableHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetTriggerString(ref PlayableHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void ResetTriggerString(ref PlayableHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool IsParameterControlledByCurveString(ref PlayableHandle handle, string name);
    }

    // A script playable's fields follow the float curves of a clip (null: no longer).
    public static class AnimationPlayableExtensions
    {
        public static void SetAnimatedProperties(PlayableHandle playable, AnimationClip clip)
        {
            SetAnimatedPropertiesInternal(ref playable, clip);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetAnimatedPropertiesInternal(ref PlayableHandle playable, AnimationClip animatedProperties);
    }

#pragma warning disable 649
    // Samples one clip.
    public struct AnimationClipPlayable
    {
        internal PlayableHandle m_Handle;

        public static AnimationClipPlayable Create(PlayableGraph graph, AnimationClip clip)
        {
            AnimationClipPlayable playable = new AnimationClipPlayable();
            CreateHandleInternal_Injected(ref graph, clip, ref playable.m_Handle);
            return playable;
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public static implicit operator Playable(AnimationClipPlayable playable) { return new Playable(playable.m_Handle); }
        public AnimationClip GetAnimationClip() { return GetAnimationClipInternal(ref m_Handle) as AnimationClip; }
        public bool GetApplyFootIK() { return GetApplyFootIKInternal(ref m_Handle); }
        public void SetApplyFootIK(bool value) { SetApplyFootIKInternal(ref m_Handle, value); }
        public bool GetRemoveStartOffset() { return GetRemoveStartOffsetInternal(ref m_Handle); }
        public void SetRemoveStartOffset(bool value) { SetRemoveStartOffsetInternal(ref m_Handle, value); }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool CreateHandleInternal_Injected(ref PlayableGraph graph, Object clip, ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Object GetAnimationClipInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetApplyFootIKInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetApplyFootIKInternal(ref PlayableHandle handle, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetRemoveStartOffsetInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetRemoveStartOffsetInternal(ref PlayableHandle handle, bool value);
    }

    // Blends its inputs by their weights (normalizeWeights is accepted and has no effect).
    public struct AnimationMixerPlayable
    {
        internal PlayableHandle m_Handle;

        public static AnimationMixerPlayable Create(PlayableGraph graph, int inputCount = 0, bool normalizeWeights = false)
        {
            AnimationMixerPlayable playable = new AnimationMixerPlayable();
            CreateHandleInternal_Injected(ref graph, inputCount, normalizeWeights, ref playable.m_Handle);
            return playable;
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public static implicit operator Playable(AnimationMixerPlayable playable) { return new Playable(playable.m_Handle); }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool CreateHandleInternal_Injected(ref PlayableGraph graph, int inputCount, bool normalizeWeights, ref PlayableHandle handle);
    }

    // Stacks its inputs as layers, each with its masks and additive or not.
    public struct AnimationLayerMixerPlayable
    {
        internal PlayableHandle m_Handle;

        public static AnimationLayerMixerPlayable Create(PlayableGraph graph, int inputCount = 0)
        {
            AnimationLayerMixerPlayable playable = new AnimationLayerMixerPlayable();
            CreateHandleInternal_Injected(ref graph, ref playable.m_Handle);
            playable.m_Handle.SetInputCount(inputCount);
            return playable;
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public static implicit operator Playable(AnimationLayerMixerPlayable playable) { return new Playable(playable.m_Handle); }
        public bool IsLayerAdditive(uint layerIndex) { return IsLayerAdditiveInternal(ref m_Handle, layerIndex); }
        public void SetLayerAdditive(uint layerIndex, bool value) { SetLayerAdditiveInternal(ref m_Handle, layerIndex, value); }
        public void SetLayerMaskFromAvatarMask(uint layerIndex, AvatarMask mask) { SetLayerMaskFromAvatarMaskInternal(ref m_Handle, layerIndex, mask); }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool CreateHandleInternal_Injected(ref PlayableGraph graph, ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool IsLayerAdditiveInternal(ref PlayableHandle handle, uint layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetLayerAdditiveInternal(ref PlayableHandle handle, uint layerIndex, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetLayerMaskFromAvatarMaskInternal(ref PlayableHandle handle, uint layerIndex, AvatarMask mask);
    }

    // Turns its input's absolute root motion into per-frame deltas.
    public struct AnimationMotionXToDeltaPlayable
    {
        internal PlayableHandle m_Handle;

        public static AnimationMotionXToDeltaPlayable Create(PlayableGraph graph)
        {
            AnimationMotionXToDeltaPlayable playable = new AnimationMotionXToDeltaPlayable();
            CreateHandleInternal_Injected(ref graph, ref playable.m_Handle);
            return playable;
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public static implicit operator Playable(AnimationMotionXToDeltaPlayable playable) { return new Playable(playable.m_Handle); }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool CreateHandleInternal_Injected(ref PlayableGraph graph, ref PlayableHandle handle);
    }

    // Moves and turns its input's root motion.
    public struct AnimationOffsetPlayable
    {
        internal PlayableHandle m_Handle;

        public static AnimationOffsetPlayable Create(PlayableGraph graph, Vector3 position, Quaternion rotation, int inputCount)
        {
            AnimationOffsetPlayable playable = new AnimationOffsetPlayable();
            CreateHandleInternal_Injected(ref graph, ref position, ref rotation, ref playable.m_Handle);
            playable.m_Handle.SetInputCount(inputCount);
            return playable;
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public static implicit operator Playable(AnimationOffsetPlayable playable) { return new Playable(playable.m_Handle); }
        public Vector3 GetPosition() { Vector3 position; GetPositionInternal_Injected(ref m_Handle, out position); return position; }
        public void SetPosition(Vector3 value) { SetPositionInternal_Injected(ref m_Handle, ref value); }
        public Quaternion GetRotation() { Quaternion rotation; GetRotationInternal_Injected(ref m_Handle, out rotation); return rotation; }
        public void SetRotation(Quaternion value) { SetRotationInternal_Injected(ref m_Handle, ref value); }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool CreateHandleInternal_Injected(ref PlayableGraph graph, ref Vector3 position, ref Quaternion rotation, ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetPositionInternal_Injected(ref PlayableHandle handle, out Vector3 position);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetPositionInternal_Injected(ref PlayableHandle handle, ref Vector3 position);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetRotationInternal_Injected(ref PlayableHandle handle, out Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetRotationInternal_Injected(ref PlayableHandle handle, ref Quaternion rotation);
    }

    // The output that hands a tree of animation playables to an Animator.
    public struct AnimationPlayableOutput
    {
        internal PlayableOutputHandle m_Handle;

        public static AnimationPlayableOutput Create(PlayableGraph graph, string name, Animator target)
        {
            AnimationPlayableOutput output = new AnimationPlayableOutput();
            if (!AnimationPlayableGraphExtensions.InternalCreateAnimationOutput(ref graph, name, out output.m_Handle))
                output.m_Handle = PlayableOutputHandle.Null;
            else
                output.SetTarget(target);
            return output;
        }

        public PlayableOutputHandle GetHandle() { return m_Handle; }
        public static implicit operator PlayableOutput(AnimationPlayableOutput output) { return new PlayableOutput(output.m_Handle); }
        public Animator GetTarget() { return InternalGetTarget(ref m_Handle); }
        public void SetTarget(Animator value) { InternalSetTarget(ref m_Handle, value); }
        public void SetSourcePlayable(Playable playable) { m_Handle.SetSourcePlayable(playable.GetHandle()); }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Animator InternalGetTarget(ref PlayableOutputHandle output);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalSetTarget(ref PlayableOutputHandle output, Animator target);
    }

    // The animation outputs of a graph and its timing taken from an Animator.
    public static class AnimationPlayableGraphExtensions
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool InternalCreateAnimationOutput(ref PlayableGraph graph, string name, out PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalSyncUpdateAndTimeMode(ref PlayableGraph graph, Animator animator);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalDestroyOutput(ref PlayableGraph graph, ref PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int InternalAnimationOutputCount(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool InternalGetAnimationOutput(ref PlayableGraph graph, int index, ref PlayableOutputHandle handle);
    }
#pragma warning restore 649
}
