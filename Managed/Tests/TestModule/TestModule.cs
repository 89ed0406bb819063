// "MorixEngine.TestModule.dll": a module assembly whose classes live in several of the
// module namespaces.
namespace MorixEngine
{
    public class TwiceListed : Behaviour
    {
    }

    // Named as a native test class, but no engine object.
    public class UnrelatedTestThing
    {
    }
}

namespace MorixEngine.Audio
{
    public class AudioOnlyThing : Behaviour
    {
    }

    public class TwiceListed : Behaviour
    {
    }
}

// The animation module's playable of one clip, as the module's assembly will declare it.
namespace MorixEngine.Animations
{
    using System.Runtime.CompilerServices;
    using MorixEngine.Playables;

    public struct AnimationClipPlayable
    {
        PlayableHandle m_Handle;

        // "created <node>:<version>", or the exception's class and message.
        public static unsafe string Create(long graphNode, uint graphVersion, Object clip)
        {
            PlayableGraph graph = new PlayableGraph();
            *(long*)&graph = graphNode;
            *(uint*)((byte*)&graph + 8) = graphVersion;
            AnimationClipPlayable playable = new AnimationClipPlayable();
            try
            {
                bool made = CreateHandleInternal_Injected(ref graph, clip, ref playable.m_Handle);
                PlayableHandle handle = playable.m_Handle;
                return made + " " + *(long*)&handle + ":" + *(uint*)((byte*)&handle + 8);
            }
            catch (System.Exception exception)
            {
                return exception.GetType().FullName + "|" + exception.Message;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CreateHandleInternal_Injected(ref PlayableGraph graph, Object clip, ref PlayableHandle handle);
    }
}
