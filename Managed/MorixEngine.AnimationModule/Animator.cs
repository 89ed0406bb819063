using System;
using System.Runtime.CompilerServices;
using MorixEngine.Playables;

namespace MorixEngine
{
    // How much of the position (per axis) and rotation a target match moves towards.
    public struct MatchTargetWeightMask
    {
        Vector3 m_PositionXYZWeight;
        float m_RotationWeight;

        public MatchTargetWeightMask(Vector3 positionXYZWeight, float rotationWeight)
        {
            m_PositionXYZWeight = positionXYZWeight;
            m_RotationWeight = rotationWeight;
        }

        public Vector3 positionXYZWeight { get { return m_PositionXYZWeight; } set { m_PositionXYZWeight = value; } }
        public float rotationWeight { get { return m_RotationWeight; } set { m_RotationWeight = value; } }
    }

    // The Animator's properties and internal calls; the engine answers neutral values while
    // there is no controller, avatar or bound output to ask.
    public sealed partial class Animator
    {
        public extern bool logWarnings { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool fireEvents { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int cullingMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int updateMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool hasTransformHierarchy { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool applyRootMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool linearVelocityBlending { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool layersAffectMassCenter { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float leftFeetBottomHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float rightFeetBottomHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool allowConstantClipSamplingOptimization { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool hasRootMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isRootPositionOrRotationControlledByCurves { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float humanScale { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isInitialized { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isOptimizable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isHuman { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float playbackTime { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float recorderStartTime { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float recorderStopTime { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int recorderMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool hasBoundPlayables { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int layerCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float feetPivotActive { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float pivotWeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isMatchingTarget { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float speed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stabilizeFeet { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float gravityWeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int parameterCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern AnimatorControllerParameter[] parameters { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Avatar avatar { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern RuntimeAnimatorController runtimeAnimatorController { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Transform avatarRoot { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern bool CheckIfInIKPassInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void StartRecording(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InterruptMatchTarget(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void INTERNAL_set_rootPosition(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void INTERNAL_set_rootRotation(ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void INTERNAL_get_rootPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void INTERNAL_get_rootRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void INTERNAL_get_deltaPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void INTERNAL_get_deltaRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void INTERNAL_get_velocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void INTERNAL_get_angularVelocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void INTERNAL_get_pivotPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void INTERNAL_get_targetPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void INTERNAL_get_targetRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_GetBodyPositionInternal(Animator self, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetBodyPositionInternal(Animator self, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_GetBodyRotationInternal(Animator self, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetBodyRotationInternal(Animator self, ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetLookAtPositionInternal(Animator self, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Update(float a0);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void ClearInternalControllerPlayable();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void StopRecording();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void StartPlayback();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void StopPlayback();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ApplyBuiltinRootMotion();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsInTransition(int layer);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTarget(int target, float normalizedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_MatchTarget(Animator self, ref Vector3 position, ref Quaternion rotation, int bodyPart, ref MatchTargetWeightMask mask, float startNormalizedTime, float targetNormalizedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetLayerWeight(int layer);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetLayerWeight(int layer, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasState(int layer, int stateID);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetCurrentAnimatorClipInfoCount(int layer);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetNextAnimatorClipInfoCount(int layer);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_GetIKPositionInternal(Animator self, int goal, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetIKPositionInternal(Animator self, int goal, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_GetIKRotationInternal(Animator self, int goal, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetIKRotationInternal(Animator self, int goal, ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern float GetIKPositionWeightInternal(int goal);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetIKPositionWeightInternal(int goal, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern float GetIKRotationWeightInternal(int goal);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetIKRotationWeightInternal(int goal, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_GetIKHintPositionInternal(Animator self, int hint, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetIKHintPositionInternal(Animator self, int hint, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern float GetHintWeightPositionInternal(int hint);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetIKHintPositionWeightInternal(int hint, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern bool IsControlled();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetFloatID(int id, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetIntegerID(int id, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetBoolID(int id, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetTriggerID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void ResetTriggerID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetFloatIDDamp(int id, float value, float dampTime, float deltaTime);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern float GetFloatID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern int GetIntegerID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern bool GetBoolID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetFloatString(string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetIntegerString(string name, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetBoolString(string name, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetTriggerString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void ResetTriggerString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetFloatStringDamp(string name, float value, float dampTime, float deltaTime);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern float GetFloatString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern int GetIntegerString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern bool GetBoolString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern bool IsParameterControlledByCurveID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern bool IsParameterControlledByCurveString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Play(int stateID, int layer, float normalizedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void PlayInFixedTime(int stateID, int layer, float fixedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CrossFade(int stateID, int layer, float transitionDuration, float normalizedTime, float normalizedTransitionTime);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CrossFadeInFixedTime(int stateID, int layer, float transitionDuration, float fixedTime, float normalizedTransitionTime);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Rebind();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetLookAtWeightInternal(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetBoneLocalRotationInternal(Animator self, int humanBoneID, ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern Transform GetBoneTransformInternal(int humanBoneID);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsBoneTransform(Transform transform);
#if !MORIX_WITHOUT_ANIMATOR_STATE_INFO
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer);
#endif
#if !MORIX_WITHOUT_ANIMATOR_STATE_INFO
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnimatorStateInfo GetNextAnimatorStateInfo(int layer);
#endif
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnimatorTransitionInfo GetAnimatorTransitionInfo(int layer);
#if !MORIX_WITHOUT_ANIMATOR_CLIP_INFO
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnimatorClipInfo[] GetCurrentAnimatorClipInfo(int layer);
#endif
#if !MORIX_WITHOUT_ANIMATOR_CLIP_INFO
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnimatorClipInfo[] GetNextAnimatorClipInfo(int layer);
#endif
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void GetAnimatorClipInfoInternal(int layer, bool current, object list);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern StateMachineBehaviour GetBehaviour(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern StateMachineBehaviour[] InternalGetBehaviours(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern StateMachineBehaviour[] InternalGetBehavioursByKey(int fullPathHash, int layer, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_InternalGetCurrentGraph(Animator self, ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetLayerIndex(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetLayerName(int layer);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string ResolveHash(int hash);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetStats();

        public void SetFloat(string name, float value) { SetFloatString(name, value); }
        public void SetFloat(string name, float value, float dampTime, float deltaTime) { SetFloatStringDamp(name, value, dampTime, deltaTime); }
        public void SetFloat(int id, float value) { SetFloatID(id, value); }
        public void SetFloat(int id, float value, float dampTime, float deltaTime) { SetFloatIDDamp(id, value, dampTime, deltaTime); }
        public float GetFloat(string name) { return GetFloatString(name); }
        public float GetFloat(int id) { return GetFloatID(id); }
        public void SetInteger(string name, int value) { SetIntegerString(name, value); }
        public void SetInteger(int id, int value) { SetIntegerID(id, value); }
        public int GetInteger(string name) { return GetIntegerString(name); }
        public int GetInteger(int id) { return GetIntegerID(id); }
        public void SetBool(string name, bool value) { SetBoolString(name, value); }
        public void SetBool(int id, bool value) { SetBoolID(id, value); }
        public bool GetBool(string name) { return GetBoolString(name); }
        public bool GetBool(int id) { return GetBoolID(id); }
        public void SetTrigger(string name) { SetTriggerString(name); }
        public void SetTrigger(int id) { SetTriggerID(id); }
        public void ResetTrigger(string name) { ResetTriggerString(name); }
        public void ResetTrigger(int id) { ResetTriggerID(id); }
        public bool IsParameterControlledByCurve(string name) { return IsParameterControlledByCurveString(name); }
        public bool IsParameterControlledByCurve(int id) { return IsParameterControlledByCurveID(id); }
        public void Play(string stateName, int layer = -1, float normalizedTime = float.NegativeInfinity) { Play(StringToHash(stateName), layer, normalizedTime); }
        public void Play(int stateNameHash, int layer = -1) { Play(stateNameHash, layer, float.NegativeInfinity); }
        public void PlayInFixedTime(string stateName, int layer = -1, float fixedTime = float.NegativeInfinity) { PlayInFixedTime(StringToHash(stateName), layer, fixedTime); }
        public void PlayInFixedTime(int stateNameHash, int layer = -1) { PlayInFixedTime(stateNameHash, layer, float.NegativeInfinity); }
        // The public order: the duration first (of the state, normalized), then layer, offset and
        // the transition's own starting time.
        public void CrossFade(string stateName, float normalizedTransitionDuration, int layer = -1, float normalizedTimeOffset = float.NegativeInfinity,
                              float normalizedTransitionTime = 0.0f)
        {
            CrossFade(StringToHash(stateName), layer, normalizedTransitionDuration, normalizedTimeOffset, normalizedTransitionTime);
        }
        public void CrossFade(int stateHashName, float normalizedTransitionDuration, int layer = -1, float normalizedTimeOffset = float.NegativeInfinity,
                              float normalizedTransitionTime = 0.0f)
        {
            CrossFade(stateHashName, layer, normalizedTransitionDuration, normalizedTimeOffset, normalizedTransitionTime);
        }
        public void CrossFadeInFixedTime(string stateName, float fixedTransitionDuration, int layer = -1, float fixedTimeOffset = 0.0f,
                                         float normalizedTransitionTime = 0.0f)
        {
            CrossFadeInFixedTime(StringToHash(stateName), layer, fixedTransitionDuration, fixedTimeOffset, normalizedTransitionTime);
        }
        public void CrossFadeInFixedTime(int stateHashName, float fixedTransitionDuration, int layer = -1, float fixedTimeOffset = 0.0f,
                                         float normalizedTransitionTime = 0.0f)
        {
            CrossFadeInFixedTime(stateHashName, layer, fixedTransitionDuration, fixedTimeOffset, normalizedTransitionTime);
        }
        public Vector3 rootPosition { get { Vector3 v; INTERNAL_get_rootPosition(out v); return v; } set { INTERNAL_set_rootPosition(ref value); } }
        public Quaternion rootRotation { get { Quaternion q; INTERNAL_get_rootRotation(out q); return q; } set { INTERNAL_set_rootRotation(ref value); } }
        public Vector3 deltaPosition { get { Vector3 v; INTERNAL_get_deltaPosition(out v); return v; } }
        public Quaternion deltaRotation { get { Quaternion q; INTERNAL_get_deltaRotation(out q); return q; } }
        public Vector3 velocity { get { Vector3 v; INTERNAL_get_velocity(out v); return v; } }
        public Vector3 angularVelocity { get { Vector3 v; INTERNAL_get_angularVelocity(out v); return v; } }
        public Vector3 pivotPosition { get { Vector3 v; INTERNAL_get_pivotPosition(out v); return v; } }
        public Vector3 targetPosition { get { Vector3 v; INTERNAL_get_targetPosition(out v); return v; } }
        public Quaternion targetRotation { get { Quaternion q; INTERNAL_get_targetRotation(out q); return q; } }
        public Vector3 bodyPosition { get { Vector3 v; INTERNAL_CALL_GetBodyPositionInternal(this, out v); return v; } set { INTERNAL_CALL_SetBodyPositionInternal(this, ref value); } }
        public Quaternion bodyRotation { get { Quaternion q; INTERNAL_CALL_GetBodyRotationInternal(this, out q); return q; } set { INTERNAL_CALL_SetBodyRotationInternal(this, ref value); } }
        public Vector3 GetIKPosition(int goal) { Vector3 v; INTERNAL_CALL_GetIKPositionInternal(this, goal, out v); return v; }
        public void SetIKPosition(int goal, Vector3 position) { INTERNAL_CALL_SetIKPositionInternal(this, goal, ref position); }
        public Quaternion GetIKRotation(int goal) { Quaternion q; INTERNAL_CALL_GetIKRotationInternal(this, goal, out q); return q; }
        public void SetIKRotation(int goal, Quaternion rotation) { INTERNAL_CALL_SetIKRotationInternal(this, goal, ref rotation); }
        // Human bones in their public order; the rotation counts in the IK pass it is set in.
        public void SetBoneLocalRotation(int humanBoneId, Quaternion rotation) { INTERNAL_CALL_SetBoneLocalRotationInternal(this, humanBoneId, ref rotation); }
        public Transform GetBoneTransform(int humanBoneId) { return GetBoneTransformInternal(humanBoneId); }
        public float GetIKPositionWeight(int goal) { return GetIKPositionWeightInternal(goal); }
        public void SetIKPositionWeight(int goal, float value) { SetIKPositionWeightInternal(goal, value); }
        public float GetIKRotationWeight(int goal) { return GetIKRotationWeightInternal(goal); }
        public void SetIKRotationWeight(int goal, float value) { SetIKRotationWeightInternal(goal, value); }
        public Vector3 GetIKHintPosition(int hint) { Vector3 v; INTERNAL_CALL_GetIKHintPositionInternal(this, hint, out v); return v; }
        public void SetIKHintPosition(int hint, Vector3 hintPosition) { INTERNAL_CALL_SetIKHintPositionInternal(this, hint, ref hintPosition); }
        public float GetIKHintPositionWeight(int hint) { return GetHintWeightPositionInternal(hint); }
        public void SetIKHintPositionWeight(int hint, float value) { SetIKHintPositionWeightInternal(hint, value); }
        public void SetLookAtPosition(Vector3 position) { INTERNAL_CALL_SetLookAtPositionInternal(this, ref position); }
        public void SetLookAtWeight(float weight, float bodyWeight = 0.0f, float headWeight = 1.0f, float eyesWeight = 0.0f, float clampWeight = 0.5f)
        {
            SetLookAtWeightInternal(weight, bodyWeight, headWeight, eyesWeight, clampWeight);
        }
        public void MatchTarget(Vector3 matchPosition, Quaternion matchRotation, int targetBodyPart, MatchTargetWeightMask weightMask,
                                float startNormalizedTime, float targetNormalizedTime = 1.0f)
        {
            INTERNAL_CALL_MatchTarget(this, ref matchPosition, ref matchRotation, targetBodyPart, ref weightMask, startNormalizedTime, targetNormalizedTime);
        }
        public PlayableGraph playableGraph { get { PlayableGraph graph = new PlayableGraph(); INTERNAL_CALL_InternalGetCurrentGraph(this, ref graph); return graph; } }
        public T GetBehaviour<T>() where T : StateMachineBehaviour { return GetBehaviour(typeof(T)) as T; }
        public T[] GetBehaviours<T>() where T : StateMachineBehaviour { return InternalGetBehaviours(typeof(T)) as T[]; }
        public StateMachineBehaviour[] GetBehaviours(int fullPathHash, int layerIndex)
        {
            return InternalGetBehavioursByKey(fullPathHash, layerIndex, typeof(StateMachineBehaviour));
        }
#if !MORIX_WITHOUT_ANIMATOR_CLIP_INFO
        // Fills the list in place (its array kept when it has room).
        public void GetCurrentAnimatorClipInfo(int layerIndex, System.Collections.Generic.List<AnimatorClipInfo> clips)
        {
            if (clips == null) throw new ArgumentNullException("clips");
            GetAnimatorClipInfoInternal(layerIndex, true, clips);
        }
        public void GetNextAnimatorClipInfo(int layerIndex, System.Collections.Generic.List<AnimatorClipInfo> clips)
        {
            if (clips == null) throw new ArgumentNullException("clips");
            GetAnimatorClipInfoInternal(layerIndex, false, clips);
        }
#endif
    }

#if !MORIX_WITHOUT_ANIMATOR_CLIP_INFO
    public partial struct AnimatorClipInfo
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern AnimationClip ClipInstanceToScriptingObject(int instanceID);
        public AnimationClip clip { get { return clipInstanceID != 0 ? ClipInstanceToScriptingObject(clipInstanceID) : null; } }
    }
#endif

    public partial class RuntimeAnimatorController
    {
        public extern AnimationClip[] animationClips { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    // The hierarchy optimisation of an animated game object.
    public class AnimatorUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void OptimizeTransformHierarchy(GameObject go, string[] exposedTransforms);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DeoptimizeTransformHierarchy(GameObject go);
    }
}

namespace MorixEngine.Animations
{
    public partial struct AnimatorControllerPlayable
    {
#if !MORIX_WITHOUT_ANIMATOR_CLIP_INFO
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_GetAnimatorClipInfoInternal(ref PlayableHandle handle, int layerIndex, bool isCurrent, object clipInfo);
#endif
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern AnimatorControllerParameter[] INTERNAL_CALL_GetParametersArrayInternal(ref PlayableHandle handle);
    }
}
