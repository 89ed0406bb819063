using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

namespace MorixEngine.Networking
{
    // The supplier of a request's body. The engine's handler is the first field; Dispose (or
    // the collector) gives the script's reference back, and a request it is attached to keeps
    // its own.
    [StructLayout(LayoutKind.Sequential)]
    public class UploadHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        internal UploadHandler() {}

        ~UploadHandler()
        {
            if (m_Ptr != IntPtr.Zero)
                Release();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Release();

        public void Dispose()
        {
            if (m_Ptr != IntPtr.Zero)
            {
                Release();
                m_Ptr = IntPtr.Zero;
            }
            GC.SuppressFinalize(this);
        }

        // A copy of the body.
        public virtual byte[] data { get { return null; } }

        // Null means "application/octet-stream" when the request names no type itself.
        public virtual string contentType
        {
            get { return null; }
            set {}
        }

        public virtual float progress { get { return 0.0f; } }
    }

    // A body held as a copy of a byte array.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class UploadHandlerRaw : UploadHandler
    {
        public UploadHandlerRaw(byte[] data)
        {
            m_Ptr = Create(this, data);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern IntPtr Create(UploadHandlerRaw self, byte[] data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern string InternalGetContentType();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalSetContentType(string value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern byte[] InternalGetData();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float InternalGetProgress();

        public override byte[] data { get { return InternalGetData(); } }

        public override string contentType
        {
            get { return InternalGetContentType(); }
            set { InternalSetContentType(value); }
        }

        public override float progress { get { return InternalGetProgress(); } }
    }

    // The receiver of a response body, its engine handler the first field.
    [StructLayout(LayoutKind.Sequential)]
    public class DownloadHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        internal DownloadHandler() {}

        ~DownloadHandler()
        {
            if (m_Ptr != IntPtr.Zero)
                Release();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Release();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool IsDone();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern string GetContentType();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern byte[] InternalGetByteArray(DownloadHandler handler);

        public void Dispose()
        {
            if (m_Ptr != IntPtr.Zero)
            {
                Release();
                m_Ptr = IntPtr.Zero;
            }
            GC.SuppressFinalize(this);
        }

        public bool isDone { get { return IsDone(); } }

        // A script handler's callbacks, called on the main thread as the body arrives: false
        // from ReceiveData stops the transfer.
        protected virtual bool ReceiveData(byte[] data, int dataLength) { return true; }
        protected virtual void ReceiveContentLength(int contentLength) { }
        protected virtual void CompleteContent() { }
        protected virtual float GetProgress() { return 0.0f; }

        // The body's type from the response's "Content-Type".
        public string contentType { get { return GetContentType(); } }

        // A copy of the body received so far.
        public byte[] data { get { return InternalGetByteArray(this); } }

        // The body as UTF-8 text; null without a body.
        public string text
        {
            get
            {
                byte[] bytes = data;
                return bytes != null ? Encoding.UTF8.GetString(bytes) : null;
            }
        }
    }

    // Keeps the whole body in memory.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class DownloadHandlerBuffer : DownloadHandler
    {
        public DownloadHandlerBuffer()
        {
            m_Ptr = Create(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern IntPtr Create(DownloadHandlerBuffer self);

        public static string GetContent(MorixWebRequest request)
        {
            if (request == null)
                throw new ArgumentNullException("request");
            DownloadHandler handler = request.downloadHandler;
            return handler != null ? handler.text : null;
        }
    }

    // Writes the body straight into a file, locked while it is written.
    public sealed class DownloadHandlerFile : DownloadHandler
    {
        public DownloadHandlerFile(string path)
        {
            m_Ptr = Create(this, path);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern IntPtr Create(DownloadHandlerFile self, string path);

        public extern bool removeFileOnAbort
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }

    // Loads an asset bundle while it downloads; with a hash, through the download cache.
    public sealed class DownloadHandlerAssetBundle : DownloadHandler
    {
        public DownloadHandlerAssetBundle(string url, uint crc)
        {
            m_Ptr = Create(this, url, crc);
        }

        public DownloadHandlerAssetBundle(string url, Hash128 hash, uint crc)
            : this(url, "", hash, crc)
        {
        }

        public DownloadHandlerAssetBundle(string url, string name, Hash128 hash, uint crc)
        {
            m_Ptr = CreateCached_Injected(this, url, name, ref hash, crc);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern IntPtr Create(DownloadHandlerAssetBundle self, string url, uint crc);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern IntPtr CreateCached_Injected(DownloadHandlerAssetBundle self, string url, string name, ref Hash128 hash, uint crc);

        public extern AssetBundle assetBundle
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static AssetBundle GetContent(MorixWebRequest request)
        {
            if (request == null)
                throw new ArgumentNullException("request");
            DownloadHandlerAssetBundle handler = request.downloadHandler as DownloadHandlerAssetBundle;
            return handler != null ? handler.assetBundle : null;
        }
    }

    // Hands the body to the subclass's ReceiveData as it arrives, at most 1 MiB waiting; with
    // a pre-allocated buffer every call gets that same array, its first dataLength bytes valid.
    public class DownloadHandlerScript : DownloadHandler
    {
        public DownloadHandlerScript()
        {
            m_Ptr = Create(this);
        }

        public DownloadHandlerScript(byte[] preallocatedBuffer)
        {
            m_Ptr = Create(this);
            if (preallocatedBuffer != null && preallocatedBuffer.Length > 0)
                SetPreallocatedBuffer(preallocatedBuffer);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern IntPtr Create(DownloadHandlerScript self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetPreallocatedBuffer(byte[] buffer);
    }
}

namespace MorixEngine.Networking
{
    // Decodes a PNG or JPEG body into a texture once the download is complete.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class DownloadHandlerTexture : DownloadHandler
    {
        public DownloadHandlerTexture() : this(true) {}

        // readable false makes a texture without a CPU copy of its pixels.
        public DownloadHandlerTexture(bool readable)
        {
            m_Ptr = Create(this, readable);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern IntPtr Create(DownloadHandlerTexture self, bool readable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Texture2D InternalGetTextureNative();

        // Throws InvalidOperationException until the download and its completion are done.
        public Texture2D texture { get { return InternalGetTextureNative(); } }

        public static Texture2D GetContent(MorixWebRequest request)
        {
            if (request == null)
                throw new ArgumentNullException("request");
            DownloadHandlerTexture handler = request.downloadHandler as DownloadHandlerTexture;
            return handler != null ? handler.texture : null;
        }
    }
}

namespace MorixEngine.Networking
{
    // Makes an AudioClip, named after the URL, from the body; the audio type is the sound type
    // code (0 takes it from the URL's extension).
    [StructLayout(LayoutKind.Sequential)]
    public sealed class DownloadHandlerAudioClip : DownloadHandler
    {
        public DownloadHandlerAudioClip(string url, int audioType)
        {
            m_Ptr = Create(this, url, audioType);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern IntPtr Create(DownloadHandlerAudioClip self, string url, int audioType);

        // The clip made from the body as it stands at the first call, then the same clip; null
        // when no clip can be made (a later call tries again).
        public extern AudioClip audioClip
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static AudioClip GetContent(MorixWebRequest request)
        {
            if (request == null)
                throw new ArgumentNullException("request");
            DownloadHandlerAudioClip handler = request.downloadHandler as DownloadHandlerAudioClip;
            return handler != null ? handler.audioClip : null;
        }
    }
}

namespace MorixEngine.Networking
{
    // Makes a MovieTexture from the body, which can start playing while the body still arrives:
    // its headers load once 16384 bytes are there.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class DownloadHandlerMovieTexture : DownloadHandler
    {
        public DownloadHandlerMovieTexture()
        {
            m_Ptr = Create(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern IntPtr Create(DownloadHandlerMovieTexture self);

        // The movie texture over the body, made at the first call, then the same one; null
        // without the audio module (a later call tries again).
        public extern MovieTexture movieTexture
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static MovieTexture GetContent(MorixWebRequest request)
        {
            if (request == null)
                throw new ArgumentNullException("request");
            DownloadHandlerMovieTexture handler = request.downloadHandler as DownloadHandlerMovieTexture;
            return handler != null ? handler.movieTexture : null;
        }
    }
}
