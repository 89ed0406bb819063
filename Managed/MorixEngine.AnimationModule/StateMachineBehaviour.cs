using System;
using MorixEngine.Playables;

namespace MorixEngine
{
    // A game object's animator; its properties and methods come with the module's internal calls.
    public sealed partial class Animator : Behaviour
    {
    }

#if !MORIX_WITHOUT_ANIMATOR_STATE_INFO
    // What the animator reports of one state of a layer: nine 32-bit words in the engine's own
    // order, the full path hash third (the engine keys a state's behaviours by it).
    // The engine writes the fields.
#pragma warning disable 649
    public struct AnimatorStateInfo
    {
        int m_Name;
        int m_Path;
        int m_FullPath;
        float m_NormalizedTime;
        float m_Length;
        float m_Speed;
        float m_SpeedMultiplier;
        int m_Tag;
        int m_Loop;

        public int shortNameHash { get { return m_Name; } }
        public int fullPathHash { get { return m_FullPath; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public float length { get { return m_Length; } }
        public float speed { get { return m_Speed; } }
        public float speedMultiplier { get { return m_SpeedMultiplier; } }
        public int tagHash { get { return m_Tag; } }
        public bool loop { get { return m_Loop != 0; } }
        public bool IsName(string name)
        {
            int hash = Animator_StringToHash(name);
            return hash == m_FullPath || hash == m_Name || hash == m_Path;
        }
        public bool IsTag(string tag) { return Animator_StringToHash(tag) == m_Tag; }

        // The CRC-32 of the UTF-8 bytes, 0 for a null or empty name, as the engine hashes names.
        static int Animator_StringToHash(string name)
        {
            if (string.IsNullOrEmpty(name))
                return 0;
            uint value = 0xFFFFFFFFu;
            foreach (byte b in System.Text.Encoding.UTF8.GetBytes(name))
            {
                value ^= b;
                for (int bit = 0; bit < 8; ++bit)
                    value = (value & 1) != 0 ? (value >> 1) ^ 0xEDB88320u : value >> 1;
            }
            return (int)~value;
        }
    }
#endif

#pragma warning restore 649

    // Marks a behaviour class whose one instance serves every animator that plays the controller.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SharedBetweenAnimatorsAttribute : Attribute
    {
    }

    // A script on a state or state machine of an animator controller: the animator calls these
    // while it enters, updates, leaves, moves and poses the state, and enters and leaves the
    // state machine. A method taking the controller playable as its last parameter receives it.
    public abstract class StateMachineBehaviour : ScriptableObject
    {
#if !MORIX_WITHOUT_ANIMATOR_STATE_INFO
        public virtual void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateMove(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateIK(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
#endif
        public virtual void OnStateMachineEnter(Animator animator, int stateMachinePathHash) {}
        public virtual void OnStateMachineExit(Animator animator, int stateMachinePathHash) {}
    }
}

namespace MorixEngine.Animations
{
    using MorixEngine.Playables;

#pragma warning disable 649
    // The playable of an animator's controller, as its behaviours receive it.
    public partial struct AnimatorControllerPlayable
    {
        PlayableHandle m_Handle;

        // A playable running the controller in the graph.
        public static AnimatorControllerPlayable Create(PlayableGraph graph, RuntimeAnimatorController controller)
        {
            AnimatorControllerPlayable playable = new AnimatorControllerPlayable();
            CreateHandleInternal_Injected(ref graph, controller, ref playable.m_Handle);
            return playable;
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public static implicit operator Playable(AnimatorControllerPlayable playable) { return new Playable(playable.m_Handle); }
        public int GetLayerCount() { return GetLayerCountInternal(ref m_Handle); }
        public float GetLayerWeight(int layerIndex) { return GetLayerWeightInternal(ref m_Handle, layerIndex); }
        public void SetLayerWeight(int layerIndex, float weight) { SetLayerWeightInternal(ref m_Handle, layerIndex, weight); }
        public float GetFloat(string name) { return GetFloatString(ref m_Handle, name); }
        public float GetFloat(int id) { return GetFloatID(ref m_Handle, id); }
        public void SetFloat(string name, float value) { SetFloatString(ref m_Handle, name, value); }
        public void SetFloat(int id, float value) { SetFloatID(ref m_Handle, id, value); }
        public bool GetBool(string name) { return GetBoolString(ref m_Handle, name); }
        public void SetBool(string name, bool value) { SetBoolString(ref m_Handle, name, value); }
        public int GetInteger(string name) { return GetIntegerString(ref m_Handle, name); }
        public void SetInteger(string name, int value) { SetIntegerString(ref m_Handle, name, value); }
        public void SetTrigger(string name) { SetTriggerString(ref m_Handle, name); }
        public void ResetTrigger(string name) { ResetTriggerString(ref m_Handle, name); }
        public void Play(int stateNameHash, int layer = -1, float normalizedTime = float.NegativeInfinity) { PlayInternal(ref m_Handle, stateNameHash, layer, normalizedTime); }
        public void CrossFade(int stateNameHash, float transitionDuration, int layer = -1, float normalizedTime = float.NegativeInfinity)
        {
            CrossFadeInternal(ref m_Handle, stateNameHash, layer, transitionDuration, normalizedTime);
        }
        public bool IsInTransition(int layerIndex) { return IsInTransitionInternal(ref m_Handle, layerIndex); }

        // The parameters by the hash of their name (StringToHash).
        public bool GetBool(int id) { return GetBoolID(ref m_Handle, id); }
        public void SetBool(int id, bool value) { SetBoolID(ref m_Handle, id, value); }
        public int GetInteger(int id) { return GetIntegerID(ref m_Handle, id); }
        public void SetInteger(int id, int value) { SetIntegerID(ref m_Handle, id, value); }
        public void SetTrigger(int id) { SetTriggerID(ref m_Handle, id); }
        public void ResetTrigger(int id) { ResetTriggerID(ref m_Handle, id); }
        public bool IsParameterControlledByCurve(string name) { return IsParameterControlledByCurveString(ref m_Handle, name); }
        public bool IsParameterControlledByCurve(int id) { return IsParameterControlledByCurveID(ref m_Handle, id); }
        public int GetParameterCount() { return GetParameterCountInternal(ref m_Handle); }
        public AnimatorControllerParameter GetParameter(int index) { return INTERNAL_CALL_GetParametersArrayInternal(ref m_Handle)[index]; }

        public string GetLayerName(int layerIndex) { return GetLayerNameInternal(ref m_Handle, layerIndex); }
        public int GetLayerIndex(string layerName) { return GetLayerIndexInternal(ref m_Handle, layerName); }
        public bool HasState(int layerIndex, int stateID) { return HasStateInternal(ref m_Handle, layerIndex, stateID); }
        // The name the controller knows for a hash (a layer's, a state's, a parameter's).
        public string ResolveHash(int hash) { return ResolveHashInternal(ref m_Handle, hash); }
#if !MORIX_WITHOUT_ANIMATOR_STATE_INFO
        public AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex)
        {
            AnimatorStateInfo info;
            GetCurrentAnimatorStateInfoInternal_Injected(ref m_Handle, layerIndex, out info);
            return info;
        }
        public AnimatorStateInfo GetNextAnimatorStateInfo(int layerIndex)
        {
            AnimatorStateInfo info;
            GetNextAnimatorStateInfoInternal_Injected(ref m_Handle, layerIndex, out info);
            return info;
        }
#endif
        public AnimatorTransitionInfo GetAnimatorTransitionInfo(int layerIndex)
        {
            AnimatorTransitionInfo info;
            GetAnimatorTransitionInfoInternal_Injected(ref m_Handle, layerIndex, out info);
            return info;
        }
        public int GetCurrentAnimatorClipInfoCount(int layerIndex) { return GetAnimatorClipInfoCountInternal(ref m_Handle, layerIndex, true); }
        public int GetNextAnimatorClipInfoCount(int layerIndex) { return GetAnimatorClipInfoCountInternal(ref m_Handle, layerIndex, false); }
#if !MORIX_WITHOUT_ANIMATOR_CLIP_INFO
        public AnimatorClipInfo[] GetCurrentAnimatorClipInfo(int layerIndex) { return GetCurrentAnimatorClipInfoInternal(ref m_Handle, layerIndex); }
        public AnimatorClipInfo[] GetNextAnimatorClipInfo(int layerIndex) { return GetNextAnimatorClipInfoInternal(ref m_Handle, layerIndex); }
        // Fill the list in place (its array kept when it has room).
        public void GetCurrentAnimatorClipInfo(int layerIndex, System.Collections.Generic.List<AnimatorClipInfo> clips)
        {
            if (clips == null) throw new System.ArgumentNullException("clips");
            INTERNAL_CALL_GetAnimatorClipInfoInternal(ref m_Handle, layerIndex, true, clips);
        }
        public void GetNextAnimatorClipInfo(int layerIndex, System.Collections.Generic.List<AnimatorClipInfo> clips)
        {
            if (clips == null) throw new System.ArgumentNullException("clips");
            INTERNAL_CALL_GetAnimatorClipInfoInternal(ref m_Handle, layerIndex, false, clips);
        }
#endif
        public void PlayInFixedTime(int stateNameHash, int layer = -1, float fixedTime = float.NegativeInfinity)
        {
            PlayInFixedTimeInternal(ref m_Handle, stateNameHash, layer, fixedTime);
        }
        public void CrossFadeInFixedTime(int stateNameHash, float transitionDuration, int layer = -1, float fixedTime = 0.0f)
        {
            CrossFadeInFixedTimeInternal(ref m_Handle, stateNameHash, layer, transitionDuration, fixedTime);
        }
    }
#pragma warning restore 649
}
