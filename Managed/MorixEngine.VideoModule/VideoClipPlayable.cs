using MorixEngine.Playables;

namespace MorixEngine.Experimental.Video
{
    // The playable that plays a video clip into a render texture inside a playable graph. Only
    // its handle so far: the engine's callback table names the type; its calls come later.
    public struct VideoClipPlayable
    {
        private PlayableHandle m_Handle;

        internal VideoClipPlayable(PlayableHandle handle) { m_Handle = handle; }

        public PlayableHandle GetHandle() { return m_Handle; }
    }
}
