using System;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // Anything an animator state can play; clips are the motions built so far.
    public class Motion : NamedObject
    {
        protected Motion()
        {
        }

        public extern float averageDuration { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float averageAngularSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Vector3 averageSpeed
        {
            get
            {
                Vector3 value;
                INTERNAL_get_averageSpeed(out value);
                return value;
            }
        }
        public extern float apparentSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isLooping { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool legacy { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isHumanMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isAnimatorMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool ValidateIfRetargetable(bool val);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_averageSpeed(out Vector3 value);
    }

    // Keyed animation: curves, events, a frame rate, a wrap mode and local bounds.
    public sealed class AnimationClip : Motion
    {
        public AnimationClip()
        {
            Internal_CreateAnimationClip(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateAnimationClip(AnimationClip self);

        // The end of the clip's range (not its span).
        public extern float length { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float startTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float stopTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float frameRate { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern WrapMode wrapMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Bounds localBounds
        {
            get
            {
                Bounds value;
                INTERNAL_get_localBounds(out value);
                return value;
            }
            set { INTERNAL_set_localBounds(ref value); }
        }
        public new extern bool legacy { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool humanMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool empty { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool hasRootMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localBounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localBounds(ref Bounds value);

        // Poses the game object's hierarchy from this clip at the time (wrapped by the clip's
        // wrap mode).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SampleAnimation(GameObject go, float time);

        // Sets one curve of a legacy clip by path, component type and property name; a transform
        // component name (localPosition.x) merges into that path's vector curve; null removes.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetCurve(string relativePath, Type type, string propertyName, AnimationCurve curve);

        public void ClearCurves() { INTERNAL_CALL_ClearCurves(this); }
        public void EnsureQuaternionContinuity() { INTERNAL_CALL_EnsureQuaternionContinuity(this); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ClearCurves(AnimationClip self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_EnsureQuaternionContinuity(AnimationClip self);

        public void AddEvent(AnimationEvent evt) { AddEventInternal(evt); }

        public AnimationEvent[] events
        {
            get { return (AnimationEvent[])GetEventsInternal(); }
            set { SetEventsInternal(value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void AddEventInternal(object evt);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetEventsInternal(Array value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Array GetEventsInternal();
    }
}
