using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // Plays another controller's state machines with some of its clips replaced.
    public class AnimatorOverrideController : RuntimeAnimatorController
    {
        public AnimatorOverrideController()
        {
            Internal_CreateAnimatorOverrideController(this, null);
        }

        // An override controller given here stands for the controller it overrides.
        public AnimatorOverrideController(RuntimeAnimatorController controller)
        {
            Internal_CreateAnimatorOverrideController(this, controller);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_CreateAnimatorOverrideController(AnimatorOverrideController self, RuntimeAnimatorController controller);

        public extern RuntimeAnimatorController runtimeAnimatorController
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // The clip playing in place of the controller's clip of that name (the original when none).
        public AnimationClip this[string name]
        {
            get { return Internal_GetClipByName(name, true); }
            set { Internal_SetClipByName(name, value); }
        }

        public AnimationClip this[AnimationClip clip]
        {
            get { return Internal_GetClip(clip, true); }
            set { Internal_SetClip(clip, value, true); }
        }

        // The controller's own clips, each once.
        public extern int overridesCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public void GetOverrides(List<KeyValuePair<AnimationClip, AnimationClip>> overrides)
        {
            if (overrides == null)
                throw new System.ArgumentNullException("overrides");
            int count = overridesCount;
            if (overrides.Capacity < count)
                overrides.Capacity = count;
            overrides.Clear();
            for (int i = 0; i < count; ++i)
            {
                AnimationClip original = Internal_GetOriginalClip(i);
                overrides.Add(new KeyValuePair<AnimationClip, AnimationClip>(original, Internal_GetOverrideClip(original)));
            }
        }

        // Every pair set, then the users told once.
        public void ApplyOverrides(IList<KeyValuePair<AnimationClip, AnimationClip>> overrides)
        {
            if (overrides == null)
                throw new System.ArgumentNullException("overrides");
            for (int i = 0; i < overrides.Count; ++i)
                Internal_SetClip(overrides[i].Key, overrides[i].Value, false);
            SendNotification();
        }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void Internal_SetClip(AnimationClip originalClip, AnimationClip overrideClip, bool notify);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void Internal_SetClipByName(string name, AnimationClip clip);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern AnimationClip Internal_GetClipByName(string name, bool returnEffectiveClip);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern AnimationClip Internal_GetOriginalClip(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern AnimationClip Internal_GetOverrideClip(AnimationClip originalClip);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern AnimationClip Internal_GetClip(AnimationClip originalClip, bool returnEffectiveClip);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SendNotification();
    }
}
