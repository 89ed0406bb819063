using System;
using System.Runtime.CompilerServices;
using MorixEngine;

namespace MorixEngine.Networking
{
    // The legacy download calls: a fresh clip or movie texture over any download handler's body on
    // every call.
    internal static class WebRequestWWW
    {
        // A clip named url (its extension names the sound type when audioType is 0); null for a
        // null handler or a body no clip can be made from.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern AudioClip InternalCreateAudioClipUsingDH(DownloadHandler dh, string url, bool stream, bool compressed, int audioType);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern MovieTexture InternalCreateMovieTextureUsingDH(DownloadHandler dh);
    }
}
