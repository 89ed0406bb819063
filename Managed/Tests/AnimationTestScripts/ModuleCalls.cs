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

        // Both classes' hash of the name, "<animator> <controller playable>".
        public static string StringToHash(string name)
        {
            return Animator.StringToHash(name) + " " + AnimatorControllerPlayable.StringToHash(name);
        }
    }
}
