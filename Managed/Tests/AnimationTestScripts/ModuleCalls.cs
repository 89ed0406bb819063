// The module's internal calls as scripts make them, with results the native tests read.
using MorixEngine;
using MorixEngine.Animations;
using MorixEngine.Playables;

namespace Morix.AnimationTests
{
    public static class ModuleCalls
    {
        // "<made> <node>:<version>", or the exception's class and message.
        public static unsafe string CreateClipPlayable(long graphNode, uint graphVersion, Object clip)
        {
            PlayableGraph graph = new PlayableGraph();
            *(long*)&graph = graphNode;
            *(uint*)((byte*)&graph + 8) = graphVersion;
            AnimationClipPlayable playable = new AnimationClipPlayable();
            try
            {
                bool made = AnimationClipPlayable.CreateHandleInternal_Injected(ref graph, clip, ref playable.m_Handle);
                PlayableHandle handle = playable.m_Handle;
                return made + " " + *(long*)&handle + ":" + *(uint*)((byte*)&handle + 8);
            }
            catch (System.Exception exception)
            {
                return exception.GetType().FullName + "|" + exception.Message;
            }
        }

        static unsafe PlayableGraph Graph(long node, uint version)
        {
            PlayableGraph graph = new PlayableGraph();
            *(long*)&graph = node;
            *(uint*)((byte*)&graph + 8) = version;
            return graph;
        }

        static unsafe string Handle(bool made, PlayableHandle handle)
        {
            return made + " " + *(long*)&handle + ":" + *(uint*)((byte*)&handle + 8);
        }

        // A controller playable made for the controller and the queries and commands of its
        // calls, their answers joined by '|'; stateA and stateB are full path hashes of the
        // controller's states A and B.
        public static string ControllerPlayableCalls(long graphNode, uint graphVersion, RuntimeAnimatorController controller, int stateA, int stateB)
        {
            PlayableGraph graph = Graph(graphNode, graphVersion);
            PlayableHandle h = new PlayableHandle();
            var text = new System.Text.StringBuilder();
            text.Append(AnimatorControllerPlayable.CreateHandleInternal_Injected(ref graph, controller, ref h));
            text.Append('|').Append(AnimatorControllerPlayable.GetAnimatorControllerInternal(ref h) == controller);
            text.Append('|').Append(AnimatorControllerPlayable.GetLayerCountInternal(ref h));
            text.Append('|').Append(AnimatorControllerPlayable.GetLayerNameInternal(ref h, 2));
            text.Append('|').Append(AnimatorControllerPlayable.GetLayerIndexInternal(ref h, "Upper"));
            text.Append('|').Append(AnimatorControllerPlayable.GetLayerWeightInternal(ref h, 7));
            AnimatorControllerPlayable.SetLayerWeightInternal(ref h, 2, 0.5f);
            text.Append('|').Append(AnimatorControllerPlayable.GetLayerWeightInternal(ref h, 2));
            text.Append('|').Append(AnimatorControllerPlayable.GetParameterCountInternal(ref h));
            AnimatorControllerPlayable.SetFloatString(ref h, "Speed", 0.5f);
            text.Append('|').Append(AnimatorControllerPlayable.GetFloatID(ref h, AnimatorControllerPlayable.StringToHash("Speed")));
            AnimatorControllerPlayable.SetFloatID(ref h, 123, 1.0f);
            text.Append('|').Append(AnimatorControllerPlayable.GetIntegerString(ref h, "Speed"));
            AnimatorControllerPlayable.SetTriggerID(ref h, 0x12);
            text.Append('|').Append(AnimatorControllerPlayable.GetBoolID(ref h, 0x12));
            text.Append('|').Append(AnimatorControllerPlayable.IsParameterControlledByCurveString(ref h, "Speed"));
            text.Append('|').Append(AnimatorControllerPlayable.IsParameterControlledByCurveID(ref h, 123));
            text.Append('|').Append(AnimatorControllerPlayable.HasStateInternal(ref h, 0, stateB));
            text.Append('|').Append(AnimatorControllerPlayable.IsInTransitionInternal(ref h, 0));
            AnimatorStateInfo info;
            AnimatorControllerPlayable.GetCurrentAnimatorStateInfoInternal_Injected(ref h, 0, out info);
            text.Append('|').Append(info.fullPathHash == stateA).Append(' ').Append(info.loop);
            AnimatorControllerPlayable.GetNextAnimatorStateInfoInternal_Injected(ref h, 0, out info);
            text.Append('|').Append(info.fullPathHash).Append(' ').Append(info.speed);
            AnimatorTransitionInfo transition;
            AnimatorControllerPlayable.GetAnimatorTransitionInfoInternal_Injected(ref h, 0, out transition);
            text.Append('|').Append(transition.anyState).Append(' ').Append(transition.duration);
            text.Append('|').Append(AnimatorControllerPlayable.GetAnimatorClipInfoCountInternal(ref h, 0, true));
            text.Append('|').Append(AnimatorControllerPlayable.ResolveHashInternal(ref h, AnimatorControllerPlayable.StringToHash("Upper")));
            AnimatorControllerPlayable.CrossFadeInternal(ref h, stateB, -1, 0.25f, 0.125f);
            return text.ToString();
        }

        // The public members of a controller playable made for the controller, as a behaviour
        // script calls them: their answers joined by '|', in the order the test lists them.
        // intID, boolID and triggerID are the hashes of the controller's parameters of those types.
        public static string PublicControllerPlayableCalls(long graphNode, uint graphVersion, RuntimeAnimatorController controller, int stateA, int stateB,
                                                           int intID, int boolID, int triggerID)
        {
            AnimatorControllerPlayable playable = AnimatorControllerPlayable.Create(Graph(graphNode, graphVersion), controller);
            s_Public = playable;
            var text = new System.Text.StringBuilder();
            text.Append(playable.GetParameterCount()).Append(' ').Append(playable.GetParameter(0).name);
            text.Append(' ').Append(Outcome(() => playable.GetParameter(4)));
            text.Append('|').Append(playable.GetLayerName(2)).Append(' ').Append(playable.GetLayerIndex("Upper")).Append(' ').Append(playable.GetLayerIndex("Nowhere"));
            playable.SetInteger(intID, 7);
            text.Append('|').Append(playable.GetInteger(intID)).Append(' ').Append(playable.GetInteger(boolID));
            playable.SetBool(boolID, true);
            text.Append('|').Append(playable.GetBool(boolID));
            playable.SetBool(boolID, false);
            text.Append(' ').Append(playable.GetBool(boolID));
            playable.SetTrigger(triggerID);
            text.Append('|').Append(playable.GetBool(triggerID));
            playable.ResetTrigger(triggerID);
            text.Append(' ').Append(playable.GetBool(triggerID));
            text.Append('|').Append(playable.IsParameterControlledByCurve("Speed")).Append(' ').Append(playable.IsParameterControlledByCurve(intID));
            text.Append('|').Append(playable.HasState(0, stateB)).Append(' ').Append(playable.HasState(0, 0x5150));
            AnimatorStateInfo current = playable.GetCurrentAnimatorStateInfo(0);
            text.Append('|').Append(current.fullPathHash == stateA).Append(' ').Append(current.loop);
            text.Append('|').Append(playable.GetNextAnimatorStateInfo(0).fullPathHash);
            AnimatorTransitionInfo transition = playable.GetAnimatorTransitionInfo(0);
            text.Append('|').Append(transition.anyState).Append(' ').Append(transition.duration);
            text.Append('|').Append(playable.GetCurrentAnimatorClipInfoCount(0)).Append(' ').Append(playable.GetNextAnimatorClipInfoCount(0));
            text.Append(' ').Append(playable.GetCurrentAnimatorClipInfo(0).Length).Append(' ').Append(playable.GetNextAnimatorClipInfo(0).Length);
            text.Append('|').Append(playable.ResolveHash(AnimatorControllerPlayable.StringToHash("Upper")));
            playable.CrossFadeInFixedTime(stateB, 0.25f);
            return text.ToString();
        }

        static AnimatorControllerPlayable s_Public;

        static string Outcome(System.Func<object> call)
        {
            try
            {
                return call().ToString();
            }
            catch (System.Exception e)
            {
                return e.GetType().Name;
            }
        }

        // The clip infos of layer 0 of the playable the call above made, through the list forms
        // (the lists start with a stale entry): "<id>:<weight> ..." of current and next, joined by
        // '|', then what a null list raises.
        public static string PublicControllerClipInfos()
        {
            var text = new System.Text.StringBuilder();
            var clips = new System.Collections.Generic.List<AnimatorClipInfo> { new AnimatorClipInfo() };
            s_Public.GetCurrentAnimatorClipInfo(0, clips);
            foreach (AnimatorClipInfo info in clips)
                text.Append(info.clipInstanceID).Append(':').Append(info.weight.ToString("G9", System.Globalization.CultureInfo.InvariantCulture)).Append(' ');
            text.Append('|');
            clips = new System.Collections.Generic.List<AnimatorClipInfo> { new AnimatorClipInfo() };
            s_Public.GetNextAnimatorClipInfo(0, clips);
            foreach (AnimatorClipInfo info in clips)
                text.Append(info.clipInstanceID).Append(':').Append(info.weight.ToString("G9", System.Globalization.CultureInfo.InvariantCulture)).Append(' ');
            text.Append('|').Append(Outcome(() => { s_Public.GetCurrentAnimatorClipInfo(0, null); return "filled"; }));
            return text.ToString();
        }

        // The clip infos of a layer's current and next state through the controller playable's
        // calls: "<id>:<weight> ..." of each, joined by '|'.
        public static unsafe string ControllerClipInfos(long playableNode, uint playableVersion, int layer)
        {
            PlayableHandle h = new PlayableHandle();
            *(long*)&h = playableNode;
            *(uint*)((byte*)&h + 8) = playableVersion;
            var text = new System.Text.StringBuilder();
            foreach (AnimatorClipInfo info in AnimatorControllerPlayable.GetCurrentAnimatorClipInfoInternal(ref h, layer))
                text.Append(info.clipInstanceID).Append(':').Append(info.weight.ToString("G9", System.Globalization.CultureInfo.InvariantCulture)).Append(' ');
            text.Append('|');
            foreach (AnimatorClipInfo info in AnimatorControllerPlayable.GetNextAnimatorClipInfoInternal(ref h, layer))
                text.Append(info.clipInstanceID).Append(':').Append(info.weight.ToString("G9", System.Globalization.CultureInfo.InvariantCulture)).Append(' ');
            return text.ToString();
        }

        // Like CreateClipPlayable, for a mixer of two inputs with normalised weights asked for.
        public static string CreateMixerPlayable(long graphNode, uint graphVersion)
        {
            PlayableGraph graph = Graph(graphNode, graphVersion);
            AnimationMixerPlayable playable = new AnimationMixerPlayable();
            try
            {
                return Handle(AnimationMixerPlayable.CreateHandleInternal_Injected(ref graph, 2, true, ref playable.m_Handle), playable.m_Handle);
            }
            catch (System.Exception exception)
            {
                return exception.GetType().FullName + "|" + exception.Message;
            }
        }

        public static string CreateMotionXToDeltaPlayable(long graphNode, uint graphVersion)
        {
            PlayableGraph graph = Graph(graphNode, graphVersion);
            AnimationMotionXToDeltaPlayable playable = new AnimationMotionXToDeltaPlayable();
            try
            {
                return Handle(AnimationMotionXToDeltaPlayable.CreateHandleInternal_Injected(ref graph, ref playable.m_Handle), playable.m_Handle);
            }
            catch (System.Exception exception)
            {
                return exception.GetType().FullName + "|" + exception.Message;
            }
        }

        // An offset playable made at (1, 2, 3) with the rotation (0, 0, 0, 2), then
        // "<handle> <position> <rotation>" as read back, then set to (4, 5, 6) and (0, 0, 0, 0)
        // and read again; or the exception's class and message.
        public static string OffsetPlayableRoundTrip(long graphNode, uint graphVersion)
        {
            PlayableGraph graph = Graph(graphNode, graphVersion);
            AnimationOffsetPlayable playable = new AnimationOffsetPlayable();
            try
            {
                Vector3 position = new Vector3(1, 2, 3);
                Quaternion rotation = new Quaternion(0, 0, 0, 2);
                string text = Handle(AnimationOffsetPlayable.CreateHandleInternal_Injected(ref graph, ref position, ref rotation, ref playable.m_Handle), playable.m_Handle);
                text += Read(playable.m_Handle);
                position = new Vector3(4, 5, 6);
                rotation = new Quaternion(0, 0, 0, 0);
                AnimationOffsetPlayable.SetPositionInternal_Injected(ref playable.m_Handle, ref position);
                AnimationOffsetPlayable.SetRotationInternal_Injected(ref playable.m_Handle, ref rotation);
                return text + Read(playable.m_Handle);
            }
            catch (System.Exception exception)
            {
                return exception.GetType().FullName + "|" + exception.Message;
            }
        }

        // A layer mixer of two inputs: "<handle> <additive 1> <additive 1 after set> <additive 5>",
        // then a clip playable's two flags before and after setting them; or the exception.
        public static string LayerMixerAndClipFlags(long graphNode, uint graphVersion)
        {
            PlayableGraph graph = Graph(graphNode, graphVersion);
            AnimationLayerMixerPlayable mixer = new AnimationLayerMixerPlayable();
            AnimationClipPlayable clip = new AnimationClipPlayable();
            try
            {
                string text = Handle(AnimationLayerMixerPlayable.CreateHandleInternal_Injected(ref graph, ref mixer.m_Handle), mixer.m_Handle);
                mixer.m_Handle.SetInputCount(2);
                text += " " + AnimationLayerMixerPlayable.IsLayerAdditiveInternal(ref mixer.m_Handle, 1);
                AnimationLayerMixerPlayable.SetLayerAdditiveInternal(ref mixer.m_Handle, 1, true);
                AnimationLayerMixerPlayable.SetLayerAdditiveInternal(ref mixer.m_Handle, 5, true);
                text += " " + AnimationLayerMixerPlayable.IsLayerAdditiveInternal(ref mixer.m_Handle, 1);
                text += " " + AnimationLayerMixerPlayable.IsLayerAdditiveInternal(ref mixer.m_Handle, 5);
                AnimationClipPlayable.CreateHandleInternal_Injected(ref graph, null, ref clip.m_Handle);
                text += " " + AnimationClipPlayable.GetApplyFootIKInternal(ref clip.m_Handle) + " " + AnimationClipPlayable.GetRemoveStartOffsetInternal(ref clip.m_Handle);
                AnimationClipPlayable.SetApplyFootIKInternal(ref clip.m_Handle, false);
                AnimationClipPlayable.SetRemoveStartOffsetInternal(ref clip.m_Handle, true);
                text += " " + AnimationClipPlayable.GetApplyFootIKInternal(ref clip.m_Handle) + " " + AnimationClipPlayable.GetRemoveStartOffsetInternal(ref clip.m_Handle);
                text += " " + (AnimationClipPlayable.GetAnimationClipInternal(ref clip.m_Handle) == null);
                return text;
            }
            catch (System.Exception exception)
            {
                return exception.GetType().FullName + "|" + exception.Message;
            }
        }

        static string Read(PlayableHandle handle)
        {
            Vector3 p;
            Quaternion q;
            AnimationOffsetPlayable.GetPositionInternal_Injected(ref handle, out p);
            AnimationOffsetPlayable.GetRotationInternal_Injected(ref handle, out q);
            return " " + p.x + "," + p.y + "," + p.z + " " + q.x + "," + q.y + "," + q.z + "," + q.w;
        }

        // Both classes' hash of the name, "<animator> <controller playable>".
        public static string StringToHash(string name)
        {
            return Animator.StringToHash(name) + " " + AnimatorControllerPlayable.StringToHash(name);
        }
    }
}
