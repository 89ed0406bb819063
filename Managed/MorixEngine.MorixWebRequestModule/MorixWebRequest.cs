using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine.Networking
{
    // An HTTP, HTTPS or "file://" request: set it up, attach handlers, send it, and wait on the
    // operation it gives back (yield it in a coroutine, or add to its completed event). The
    // engine's request is the first field, right after the object header, where the engine
    // reads it; Dispose (or the collector) gives the script's reference back, and a request in
    // flight runs to its end on the engine's side.
    [StructLayout(LayoutKind.Sequential)]
    public class MorixWebRequest : IDisposable
    {
        internal IntPtr m_Ptr;
        DownloadHandler m_DownloadHandler;
        UploadHandler m_UploadHandler;

        public const string kHttpVerbGET = "GET";
        public const string kHttpVerbHEAD = "HEAD";
        public const string kHttpVerbPOST = "POST";
        public const string kHttpVerbPUT = "PUT";

        public MorixWebRequest()
        {
            m_Ptr = Create();
        }

        public MorixWebRequest(string url) : this()
        {
            this.url = url;
        }

        public MorixWebRequest(string url, string method) : this(url)
        {
            this.method = method;
        }

        public MorixWebRequest(string url, string method, DownloadHandler downloadHandler, UploadHandler uploadHandler) : this(url, method)
        {
            this.downloadHandler = downloadHandler;
            this.uploadHandler = uploadHandler;
        }

        ~MorixWebRequest()
        {
            if (m_Ptr != IntPtr.Zero)
                Release();
        }

        public void Dispose()
        {
            if (m_Ptr != IntPtr.Zero)
            {
                Release();
                m_Ptr = IntPtr.Zero;
            }
            GC.SuppressFinalize(this);
        }

        public static MorixWebRequest Get(string url)
        {
            return new MorixWebRequest(url, kHttpVerbGET, new DownloadHandlerBuffer(), null);
        }

        public static MorixWebRequest Post(string url, byte[] body, string contentType)
        {
            UploadHandlerRaw upload = new UploadHandlerRaw(body);
            if (contentType != null)
                upload.contentType = contentType;
            return new MorixWebRequest(url, kHttpVerbPOST, new DownloadHandlerBuffer(), upload);
        }

        // The text of an error code; null for 0, 1 and codes without one.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetWebErrorString(int code);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern IntPtr Create();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Release();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern MorixWebRequestAsyncOperation BeginWebRequest();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetRedirectLimitFromScripting(int limit);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetRedirectLimit();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int SetMethod(int method);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetMethod();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int SetCustomMethod(string method);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern string GetCustomMethod();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int SetUrl(string url);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern string GetUrl();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetError();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool GetChunked();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int SetChunked(bool chunked);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetTimeoutMsec();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int SetTimeoutMsec(int timeout);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool IsExecuting();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float GetDownloadProgress();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float GetUploadProgress();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int InternalSetRequestHeader(string name, string value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern string[] GetResponseHeaderKeys();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int SetUploadHandler(UploadHandler handler);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int SetDownloadHandler(DownloadHandler handler);

        // Starts the transfer; a request is sent once (InvalidOperationException after that).
        public MorixWebRequestAsyncOperation SendWebRequest()
        {
            MorixWebRequestAsyncOperation operation = BeginWebRequest();
            if (operation != null)
                operation.webRequest = this;
            return operation;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Abort();

        public string url
        {
            get { return GetUrl(); }
            set { Check(SetUrl(value)); }
        }

        public string method
        {
            get
            {
                switch (GetMethod())
                {
                    case 0: return kHttpVerbGET;
                    case 1: return kHttpVerbPOST;
                    case 2: return kHttpVerbPUT;
                    case 3: return kHttpVerbHEAD;
                    default: return GetCustomMethod();
                }
            }
            set
            {
                if (string.IsNullOrEmpty(value))
                    throw new ArgumentException("Cannot set a MorixWebRequest's method to an empty or null string");
                switch (value.ToUpperInvariant())
                {
                    case kHttpVerbGET: Check(SetMethod(0)); break;
                    case kHttpVerbPOST: Check(SetMethod(1)); break;
                    case kHttpVerbPUT: Check(SetMethod(2)); break;
                    case kHttpVerbHEAD: Check(SetMethod(3)); break;
                    default: Check(SetCustomMethod(value.ToUpperInvariant())); break;
                }
            }
        }

        // The error's text; null while there is none.
        public string error
        {
            get { return GetWebErrorString(GetError()); }
        }

        // May change after sending: it applies to the next hop of a redirect.
        public extern bool use100Continue
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public bool chunkedTransfer
        {
            get { return GetChunked(); }
            set { Check(SetChunked(value)); }
        }

        // Whole seconds; 0 for none.
        public int timeout
        {
            get { return GetTimeoutMsec() / 1000; }
            set
            {
                if (value < 0 || value > int.MaxValue / 1000)
                    throw new ArgumentOutOfRangeException("value", "A timeout lies between 0 and " + (int.MaxValue / 1000) + " seconds");
                Check(SetTimeoutMsec(value * 1000));
            }
        }

        // At most 128; negative for no limit. Set before the request is sent.
        public int redirectLimit
        {
            get { return GetRedirectLimit(); }
            set { SetRedirectLimitFromScripting(value); }
        }

        public extern long responseCode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isModifiable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isNetworkError { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isHttpError { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ulong downloadedBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ulong uploadedBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public bool isExecuting
        {
            get { return IsExecuting(); }
        }

        // -1 before the request is sent.
        public float downloadProgress
        {
            get { return isModifiable ? -1.0f : GetDownloadProgress(); }
        }

        public float uploadProgress
        {
            get { return isModifiable ? -1.0f : GetUploadProgress(); }
        }

        // Null when the request does not carry the header.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetRequestHeader(string name);

        public void SetRequestHeader(string name, string value)
        {
            if (string.IsNullOrEmpty(name))
                throw new ArgumentException("Cannot set a request header with an empty or null name");
            int code = InternalSetRequestHeader(name, value ?? string.Empty);
            if (code == 31)
                throw new InvalidOperationException(GetWebErrorString(code));
            if (code != 0)
                throw new ArgumentException(GetWebErrorString(code));
        }

        // Null until the request is done or its body began to arrive.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetResponseHeader(string name);

        public Dictionary<string, string> GetResponseHeaders()
        {
            string[] keys = GetResponseHeaderKeys();
            if (keys == null || keys.Length == 0)
                return null;
            Dictionary<string, string> headers = new Dictionary<string, string>(keys.Length, StringComparer.OrdinalIgnoreCase);
            foreach (string key in keys)
                headers[key] = GetResponseHeader(key);
            return headers;
        }

        public DownloadHandler downloadHandler
        {
            get { return m_DownloadHandler; }
            set
            {
                Check(SetDownloadHandler(value));
                m_DownloadHandler = value;
            }
        }

        public UploadHandler uploadHandler
        {
            get { return m_UploadHandler; }
            set
            {
                Check(SetUploadHandler(value));
                m_UploadHandler = value;
            }
        }

        static void Check(int code)
        {
            if (code != 0)
                throw new InvalidOperationException(GetWebErrorString(code));
        }
    }

    // The operation a sent request gives back: done when the request is, its progress that of
    // the request's handlers.
    public class MorixWebRequestAsyncOperation : AsyncOperation
    {
        public MorixWebRequest webRequest { get; internal set; }
    }
}
