// The animation playables' calls as scripts make them, by reflection over the module's
// assembly and one by one, with results the native tests read.
using System.Reflection;
using System.Text;
using MorixEngine;
using MorixEngine.Animations;
using MorixEngine.Playables;

namespace Morix.AnimationTests
{
    public static class PlayableCalls
    {
        const BindingFlags kAll = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.Static | BindingFlags.DeclaredOnly;

        static bool IsInternalCall(MethodInfo method)
        {
            return (method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0;
        }

        // Every internal call the animation module's assembly declares, "MorixEngine.<class>::<method>"
        // a line each, nested classes under their outer class's name.
        public static string ModuleInternalCalls()
        {
            var lines = new System.Collections.Generic.List<string>();
            foreach (System.Type type in typeof(Animator).Assembly.GetTypes())
                foreach (MethodInfo method in type.GetMethods(kAll))
                    if (IsInternalCall(method))
                        lines.Add(type.FullName.Replace('+', '.') + "::" + method.Name);
            return string.Join("\n", lines.ToArray());
        }

        static unsafe PlayableGraph Graph(long node, uint version)
        {
            PlayableGraph graph = new PlayableGraph();
            *(long*)&graph = node;
            *(uint*)((byte*)&graph + 8) = version;
            return graph;
        }

        static unsafe PlayableHandle Playable(long node, uint version)
        {
            PlayableHandle handle = new PlayableHandle();
            *(long*)&handle = node;
            *(uint*)((byte*)&handle + 8) = version;
            return handle;
        }

        static unsafe PlayableOutputHandle Output(long node, uint version)
        {
            PlayableOutputHandle handle = new PlayableOutputHandle();
            *(long*)&handle = node;
            *(uint*)((byte*)&handle + 8) = version;
            return handle;
        }

        // Each internal call of the "MorixEngine.Animations" classes whose first argument is a
        // handle of the kind ("graph", "playable" or "output") made with every other argument at
        // its default: "<class>::<method>|<exception class>|<message>" a line each ("none" for
        // a call that returned).
        public static string FirstArgumentChecks(string kind, long node, uint version)
        {
            System.Type handleType = kind == "graph" ? typeof(PlayableGraph) : kind == "playable" ? typeof(PlayableHandle) : typeof(PlayableOutputHandle);
            var text = new StringBuilder();
            foreach (System.Type type in typeof(Animator).Assembly.GetTypes())
            {
                if (type.Namespace != "MorixEngine.Animations")
                    continue;
                foreach (MethodInfo method in type.GetMethods(kAll))
                {
                    ParameterInfo[] parameters = method.GetParameters();
                    if (!IsInternalCall(method) || parameters.Length == 0 || parameters[0].ParameterType != handleType.MakeByRefType())
                        continue;
                    object[] arguments = new object[parameters.Length];
                    for (int i = 0; i < parameters.Length; ++i)
                    {
                        System.Type t = parameters[i].ParameterType.IsByRef ? parameters[i].ParameterType.GetElementType() : parameters[i].ParameterType;
                        arguments[i] = t.IsValueType ? System.Activator.CreateInstance(t) : null;
                    }
                    if (kind == "graph")
                        arguments[0] = Graph(node, version);
                    else if (kind == "playable")
                        arguments[0] = Playable(node, version);
                    else
                        arguments[0] = Output(node, version);
                    text.Append(type.Name).Append("::").Append(method.Name).Append('|');
                    try
                    {
                        method.Invoke(null, arguments);
                        text.Append("none");
                    }
                    catch (TargetInvocationException wrapped)
                    {
                        System.Exception e = wrapped.InnerException;
                        string message = e is System.ArgumentNullException ? ((System.ArgumentNullException)e).ParamName : e.Message;
                        text.Append(e.GetType().FullName).Append('|').Append(message);
                    }
                    text.Append('\n');
                }
            }
            return text.ToString();
        }

        static unsafe string Text(PlayableOutputHandle handle)
        {
            return *(long*)&handle + ":" + *(uint*)((byte*)&handle + 8);
        }

        // "<made> <node>:<version>" of a new animation output of the name.
        public static string CreateAnimationOutput(long graphNode, uint graphVersion, string name)
        {
            PlayableGraph graph = Graph(graphNode, graphVersion);
            PlayableOutputHandle output;
            bool made = AnimationPlayableGraphExtensions.InternalCreateAnimationOutput(ref graph, name, out output);
            return made + " " + Text(output);
        }

        // "<count>|<found> <node>:<version>" for each index from 0 to the count, the handle
        // starting as 7:3 each time.
        public static string AnimationOutputs(long graphNode, uint graphVersion)
        {
            PlayableGraph graph = Graph(graphNode, graphVersion);
            int count = AnimationPlayableGraphExtensions.InternalAnimationOutputCount(ref graph);
            var text = new StringBuilder().Append(count);
            for (int i = 0; i <= count; ++i)
            {
                PlayableOutputHandle output = Output(7, 3);
                bool found = AnimationPlayableGraphExtensions.InternalGetAnimationOutput(ref graph, i, ref output);
                text.Append('|').Append(found).Append(' ').Append(Text(output));
            }
            return text.ToString();
        }

        // The output destroyed through a graph handle that was never made.
        public static void DestroyThroughDefaultGraph(long outputNode, uint outputVersion)
        {
            PlayableGraph graph = new PlayableGraph();
            PlayableOutputHandle output = Output(outputNode, outputVersion);
            AnimationPlayableGraphExtensions.InternalDestroyOutput(ref graph, ref output);
        }

        // "<target is animator> <target after null is null>", the Animator left as the target.
        public static string OutputTarget(long outputNode, uint outputVersion, Animator animator)
        {
            PlayableOutputHandle output = Output(outputNode, outputVersion);
            var text = new StringBuilder();
            text.Append(AnimationPlayableOutput.InternalGetTarget(ref output) == null);
            AnimationPlayableOutput.InternalSetTarget(ref output, animator);
            text.Append(' ').Append(AnimationPlayableOutput.InternalGetTarget(ref output) == animator);
            AnimationPlayableOutput.InternalSetTarget(ref output, null);
            text.Append(' ').Append(AnimationPlayableOutput.InternalGetTarget(ref output) == null);
            AnimationPlayableOutput.InternalSetTarget(ref output, animator);
            return text.ToString();
        }

        public static void SyncUpdateAndTimeMode(long graphNode, uint graphVersion, Animator animator)
        {
            PlayableGraph graph = Graph(graphNode, graphVersion);
            AnimationPlayableGraphExtensions.InternalSyncUpdateAndTimeMode(ref graph, animator);
        }

        // The layer of a script's layer mixer of two inputs given the mask.
        public static void MaskLayer(long playableNode, uint playableVersion, uint layer, AvatarMask mask)
        {
            PlayableHandle handle = Playable(playableNode, playableVersion);
            AnimationLayerMixerPlayable.SetLayerMaskFromAvatarMaskInternal(ref handle, layer, mask);
        }

        static PlayableGraph s_Built;

        // A graph of the script's own: the clip through a mixer of one input into an output
        // targeting the Animator, the clip at the time, evaluated once. "<outputs> <playables>".
        public static string BuildAndEvaluate(Animator animator, AnimationClip clip, double time)
        {
            s_Built = PlayableGraph.Create();
            AnimationMixerPlayable mixer = AnimationMixerPlayable.Create(s_Built, 1, true);
            AnimationClipPlayable clipPlayable = AnimationClipPlayable.Create(s_Built, clip);
            s_Built.Connect(clipPlayable, 0, mixer, 0);
            mixer.GetHandle().SetInputWeight(0, 1.0f);
            AnimationPlayableOutput output = AnimationPlayableOutput.Create(s_Built, "Scripted", animator);
            output.SetSourcePlayable(mixer);
            clipPlayable.GetHandle().SetTime(time);
            s_Built.Evaluate(0);
            return s_Built.GetOutputCount() + " " + s_Built.GetPlayableCount() + " " + (output.GetTarget() == animator) + " " + (clipPlayable.GetAnimationClip() == clip);
        }

        public static void DestroyBuilt()
        {
            s_Built.Destroy();
        }

        static string Floats(float[] values)
        {
            var text = new StringBuilder();
            foreach (float value in values)
                text.Append(value.ToString("R", System.Globalization.CultureInfo.InvariantCulture)).Append(' ');
            return text.ToString();
        }

        // The pose written from the muscles, body position and rotation, then read back:
        // "<set> <got>|<x> <y> <z>|<qx> <qy> <qz> <qw>|<95 muscles>|<checks>", the checks being
        // the answers with 80-float arrays, then of a read and a write after Dispose (and a
        // second Dispose).
        public static string HumanPoseRoundTrip(Avatar avatar, Transform root, float[] muscles, Vector3 bodyPosition, Quaternion bodyRotation)
        {
            var handler = new HumanPoseHandler(avatar, root);
            var pose = new HumanPose();
            pose.bodyPosition = bodyPosition;
            pose.bodyRotation = bodyRotation;
            pose.muscles = muscles;
            Vector3 position = bodyPosition;
            Quaternion rotation = bodyRotation;
            bool set = handler.Internal_SetHumanPose(ref position, ref rotation, muscles);
            var read = new float[95];
            bool got = handler.Internal_GetHumanPose(ref position, ref rotation, read);
            var text = new StringBuilder();
            text.Append(set).Append(' ').Append(got).Append('|');
            text.Append(Floats(new float[] { position.x, position.y, position.z })).Append('|');
            text.Append(Floats(new float[] { rotation.x, rotation.y, rotation.z, rotation.w })).Append('|');
            text.Append(Floats(read)).Append('|');
            text.Append(handler.Internal_GetHumanPose(ref position, ref rotation, new float[80])).Append(' ');
            text.Append(handler.Internal_SetHumanPose(ref position, ref rotation, new float[80])).Append(' ');
            text.Append(handler.Internal_GetHumanPose(ref position, ref rotation, null)).Append(' ');
            handler.Dispose();
            text.Append(handler.Internal_GetHumanPose(ref position, ref rotation, read)).Append(' ');
            text.Append(handler.Internal_SetHumanPose(ref position, ref rotation, muscles)).Append(' ');
            handler.Dispose();
            text.Append(handler.m_Ptr == System.IntPtr.Zero);
            return text.ToString();
        }

        public static HumanPoseHandler MakeHandler(Avatar avatar, Transform root)
        {
            return new HumanPoseHandler(avatar, root);
        }

        // "<read> <written>" of the handler's pose calls with full arrays.
        public static string ReadAndWrite(HumanPoseHandler handler)
        {
            Vector3 position = new Vector3();
            Quaternion rotation = new Quaternion(0, 0, 0, 1);
            var muscles = new float[95];
            bool read = handler.Internal_GetHumanPose(ref position, ref rotation, muscles);
            return read + " " + handler.Internal_SetHumanPose(ref position, ref rotation, muscles);
        }

        // Whether a handler made for the avatar and root reads a pose: "<pointer set> <read>".
        public static string HumanPoseHandlerReads(Avatar avatar, Transform root)
        {
            var handler = new HumanPoseHandler(avatar, root);
            Vector3 position = new Vector3();
            Quaternion rotation = new Quaternion();
            string text = (handler.m_Ptr != System.IntPtr.Zero) + " " + handler.Internal_GetHumanPose(ref position, ref rotation, new float[95]);
            handler.Dispose();
            return text;
        }
    }
}
