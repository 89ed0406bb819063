// Override controllers made and driven by a script, with answers the native tests read.
using System.Collections.Generic;
using MorixEngine;

namespace Morix.AnimationTests
{
    public static class OverrideControllerScripts
    {
        static string Is(bool value) { return value ? "1" : "0"; }
        static bool Same(Object a, Object b) { return ReferenceEquals(a, b); }

        // The controller plays clips a and b, named "A" and "B"; d is a spare clip.
        // One word per check, "1" where the check holds.
        public static string Drive(RuntimeAnimatorController controller, AnimationClip a, AnimationClip b, AnimationClip d)
        {
            var words = new List<string>();
            words.Add(Is(Same(new AnimatorOverrideController().runtimeAnimatorController, null)));
            var over = new AnimatorOverrideController(controller);
            over.name = "Over";
            words.Add(Is(Same(over.runtimeAnimatorController, controller)));
            var nested = new AnimatorOverrideController(over);
            nested.name = "Nested";
            words.Add(Is(Same(nested.runtimeAnimatorController, controller)));
            words.Add(over.overridesCount.ToString());

            over[a] = d;
            words.Add(Is(Same(over[a], d) && Same(over["A"], d) && Same(over.Internal_GetOverrideClip(a), d)));
            // Without an entry the original is its own clip.
            words.Add(Is(Same(over[b], b) && Same(over.Internal_GetOverrideClip(b), null) && Same(over.Internal_GetClip(b, false), b)));
            over["B"] = d;
            words.Add(Is(Same(over.Internal_GetOverrideClip(b), d) && Same(over["NoSuchClip"], null)));
            // A null override keeps the entry: the effective clip is the original, the raw one null.
            over.Internal_SetClip(b, null, true);
            words.Add(Is(Same(over[b], b) && Same(over.Internal_GetClip(b, false), null)));
            // The count is the controller's clips whatever is overridden.
            words.Add(over.overridesCount.ToString());
            int count = over.overridesCount;
            words.Add(Is(Same(over.Internal_GetOriginalClip(-1), null) && Same(over.Internal_GetOriginalClip(count), null)));

            var pairs = new List<KeyValuePair<AnimationClip, AnimationClip>>();
            over.GetOverrides(pairs);
            bool listed = pairs.Count == 2;
            foreach (var pair in pairs)
                listed &= Same(pair.Key, a) ? Same(pair.Value, d) : Same(pair.Key, b) && Same(pair.Value, null);
            words.Add(Is(listed));
            pairs.Clear();
            pairs.Add(new KeyValuePair<AnimationClip, AnimationClip>(a, null));
            pairs.Add(new KeyValuePair<AnimationClip, AnimationClip>(b, a));
            over.ApplyOverrides(pairs);
            words.Add(Is(Same(over[a], a) && Same(over[b], a)));

            // Nesting is refused by the controller, which keeps its base.
            over.runtimeAnimatorController = nested;
            words.Add(Is(Same(over.runtimeAnimatorController, controller)));
            over.runtimeAnimatorController = null;
            words.Add(Is(Same(over.runtimeAnimatorController, null) && over.overridesCount == 0));
            over.runtimeAnimatorController = controller;
            words.Add(Is(Same(over.runtimeAnimatorController, controller)));

            Object.DestroyImmediate(nested);
            Object.DestroyImmediate(over);
            words.Add(Throwing(over).ToString());
            return string.Join(" ", words.ToArray());
        }

        // How many of the ten calls on a controller throw the empty null-reference exception.
        static int Throwing(AnimatorOverrideController over)
        {
            var calls = new System.Action[] {
                () => { var c = over.runtimeAnimatorController; },
                () => { over.runtimeAnimatorController = null; },
                () => { var n = over.overridesCount; },
                () => over.SendNotification(),
                () => over.Internal_SetClip(null, null, true),
                () => over.Internal_SetClipByName("A", null),
                () => over.Internal_GetClipByName("A", true),
                () => over.Internal_GetOriginalClip(0),
                () => over.Internal_GetOverrideClip(null),
                () => over.Internal_GetClip(null, true),
            };
            int thrown = 0;
            foreach (var call in calls)
            {
                try
                {
                    call();
                }
                catch (System.NullReferenceException exception)
                {
                    if (exception.Message == "")
                        ++thrown;
                }
            }
            return thrown;
        }
    }
}
