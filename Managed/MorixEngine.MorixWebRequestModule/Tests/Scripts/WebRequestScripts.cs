using System;
using System.IO;
using System.Security.Cryptography;
using System.Text;
using MorixEngine;
using MorixEngine.Networking;

// Scripts that drive web requests through the module's managed classes, one report text each.
public static class WebRequestScripts
{
    static MorixWebRequest s_Request;
    static MorixWebRequestAsyncOperation s_Operation;
    static int s_Completions;
    static string s_Completed;

    // Sends a GET (no body) or a POST of the UTF-8 body, the upload's type set when given.
    public static string Send(string url, string body, string contentType)
    {
        s_Completions = 0;
        s_Completed = null;
        s_Request = body == null ? MorixWebRequest.Get(url) : MorixWebRequest.Post(url, Encoding.UTF8.GetBytes(body), contentType);
        s_Operation = s_Request.SendWebRequest();
        s_Operation.completed += done => {
            ++s_Completions;
            MorixWebRequestAsyncOperation operation = (MorixWebRequestAsyncOperation)done;
            s_Completed = Describe(operation.webRequest) + " " + operation.isDone + " " + operation.progress;
        };
        return s_Operation.GetType().FullName + " " + (s_Operation.webRequest == s_Request) + " " + s_Request.isModifiable + " " +
               s_Request.method;
    }

    // Completions so far and what the completed handler saw.
    public static string Completions()
    {
        return s_Completions + "|" + s_Completed;
    }

    public static bool IsSentDone() { return s_Request.isDone; }

    public static string Describe(MorixWebRequest request)
    {
        return request.responseCode + " " + (request.error ?? "-") + " " + request.isNetworkError + " " + request.isHttpError + " " +
               request.downloadHandler.text + " " + request.GetResponseHeader("X-Final") + " " + request.downloadedBytes;
    }

    // A second send of the sent request, and setters after sending.
    public static string AfterSending()
    {
        string report = Catch(() => s_Request.SendWebRequest());
        report += Catch(() => { s_Request.url = "http://127.0.0.1:1/changed"; });
        report += Catch(() => { s_Request.redirectLimit = 3; });
        report += Catch(() => { s_Request.SetRequestHeader("X-Late", "1"); });
        report += s_Request.url + "\n";
        return report;
    }

    public static void DisposeSent()
    {
        s_Request.Dispose();
        s_Request = null;
        s_Operation = null;
    }

    // What a request refuses before it is sent.
    public static string Refusals()
    {
        using (MorixWebRequest request = new MorixWebRequest("http://127.0.0.1:1/"))
        {
            string report = Catch(() => { request.redirectLimit = 129; });
            report += Catch(() => request.SetRequestHeader("Content-Length", "3"));
            report += Catch(() => request.SetRequestHeader("X-Bad\n", "3"));
            request.redirectLimit = -5;
            request.method = "patch";
            request.timeout = 7;
            request.SetRequestHeader("X-Mine", "a: b");
            report += request.redirectLimit + " " + request.method + " " + request.timeout + " " + request.GetRequestHeader("x-mine") + " " +
                      (request.GetRequestHeader("X-None") ?? "null") + " " + request.downloadProgress + " " + request.chunkedTransfer + " " +
                      request.use100Continue + " " + request.responseCode + "\n";
            return report;
        }
    }

    // Calls on released wrappers.
    public static string Released()
    {
        MorixWebRequest request = new MorixWebRequest();
        request.Dispose();
        string report = Catch(() => { string url = request.url; });
        report += Catch(() => request.SendWebRequest());
        DownloadHandlerBuffer download = new DownloadHandlerBuffer();
        download.Dispose();
        report += Catch(() => { byte[] data = download.data; });
        report += Catch(() => { bool done = download.isDone; });
        UploadHandlerRaw upload = new UploadHandlerRaw(new byte[] { 1, 2 });
        upload.Dispose();
        report += Catch(() => { string type = upload.contentType; });
        return report;
    }

    public static string ErrorTexts()
    {
        return (MorixWebRequest.GetWebErrorString(0) ?? "null") + "|" + (MorixWebRequest.GetWebErrorString(1) ?? "null") + "|" +
               MorixWebRequest.GetWebErrorString(17) + "|" + MorixWebRequest.GetWebErrorString(38) + "|" +
               (MorixWebRequest.GetWebErrorString(39) ?? "null");
    }

    public static string Uploads()
    {
        UploadHandlerRaw empty = new UploadHandlerRaw(new byte[0]);
        UploadHandlerRaw none = new UploadHandlerRaw(null);
        UploadHandlerRaw body = new UploadHandlerRaw(new byte[] { 104, 105 });
        body.contentType = "text/x-mine";
        string report = empty.data.Length + " " + none.data.Length + " " + Encoding.ASCII.GetString(body.data) + " " + body.contentType + " " +
                        (empty.contentType == "" ? "empty" : empty.contentType) + " " + body.progress;
        empty.Dispose();
        none.Dispose();
        body.Dispose();
        return report;
    }

    // File handlers made by scripts: the flag round-trips, the body is never in memory, a
    // second handler on the locked path and a null path are refused, the path is free again
    // once the first is released, and a released handler refuses its flag.
    public static string FileHandlers(string path)
    {
        DownloadHandlerFile first = new DownloadHandlerFile(path);
        string report = first.removeFileOnAbort + " ";
        first.removeFileOnAbort = true;
        report += first.removeFileOnAbort + " " + first.data.Length + " " + first.isDone + "\n";
        report += Catch(() => new DownloadHandlerFile(path));
        report += Catch(() => new DownloadHandlerFile(null));
        first.Dispose();
        DownloadHandlerFile again = new DownloadHandlerFile(path);
        again.Dispose();
        report += Catch(() => { bool remove = again.removeFileOnAbort; });
        return report;
    }

    static MorixWebRequest s_BundleRequest;
    static DownloadHandlerAssetBundle s_BundleHandler;

    // Sends a GET of the bundle into an asset-bundle handler (through the download cache under
    // the name "props" when cached); the bundle read before sending is null.
    public static string SendBundle(string url, bool cached)
    {
        s_BundleHandler = cached ? new DownloadHandlerAssetBundle(url, "props", new Hash128(1, 2, 3, 4), 0) : new DownloadHandlerAssetBundle(url, 0);
        s_BundleRequest = new MorixWebRequest(url, "GET", s_BundleHandler, null);
        string early = s_BundleHandler.assetBundle == null ? "null" : "early";
        s_BundleRequest.SendWebRequest();
        return early;
    }

    public static bool IsBundleSent() { return s_BundleRequest.isDone; }

    // The bundle the handler gives (twice: the same object), its name and assets; then let go.
    public static string TakeBundle()
    {
        AssetBundle bundle = s_BundleHandler.assetBundle;
        string report = (s_BundleRequest.error ?? "-") + " " + s_BundleHandler.isDone + " " + (DownloadHandlerAssetBundle.GetContent(s_BundleRequest) == bundle);
        if (bundle != null)
        {
            report += " " + bundle.name + " " + string.Join(",", bundle.GetAllAssetNames());
            bundle.Unload(true);
        }
        s_BundleRequest.Dispose();
        s_BundleHandler.Dispose();
        return report;
    }

    static MorixWebRequest s_ScriptRequest;
    static CollectingHandler s_ScriptHandler;

    // Downloads into a script handler: with a pre-allocated buffer of bufferSize bytes (none
    // for -1; an empty one for 0), refusing the first piece when asked.
    public static object StartScriptDownload(string url, int bufferSize, bool refuseFirst)
    {
        s_ScriptHandler = bufferSize < 0 ? new CollectingHandler() : new CollectingHandler(new byte[bufferSize]);
        s_ScriptHandler.refuseFirst = refuseFirst;
        s_ScriptRequest = new MorixWebRequest(url, "GET", s_ScriptHandler, null);
        s_ScriptRequest.SendWebRequest();
        return s_ScriptHandler;
    }

    public static bool IsScriptDownloadDone() { return s_ScriptRequest.isDone; }
    public static void AbortScriptDownload() { s_ScriptRequest.Abort(); }

    // calls, largest piece, same array every call, content-length calls, the length, whether it
    // came before the first piece, completions, SHA-256 of the bytes in order, error, progress.
    public static string ScriptDownloadReport()
    {
        CollectingHandler handler = s_ScriptHandler;
        string digest = BitConverter.ToString(SHA256.Create().ComputeHash(handler.received.ToArray())).Replace("-", "").ToLowerInvariant();
        string report = handler.calls + " " + handler.maxPiece + " " + handler.sameArray + " " + handler.lengthCalls + " " + handler.announced + " " +
                        handler.lengthBeforeData + " " + handler.completes + " " + digest + " " + (s_ScriptRequest.error ?? "-") + " " +
                        handler.data.Length;
        s_ScriptRequest.Dispose();
        handler.Dispose();
        return report;
    }

    // A script handler whose progress is the given value (derived: one class below it, with
    // no override of its own).
    public static object MakeProgressHandler(float value, bool derived)
    {
        return derived ? new DerivedProgressHandler(value) : new ProgressHandler(value);
    }

    public static void DisposeHandler(object handler) { ((DownloadHandler)handler).Dispose(); }

    static MorixWebRequest[] s_Many;
    static CollectingHandler[] s_ManyHandlers;
    static bool[] s_ManyAborted;

    // Many downloads into script handlers at once.
    public static void StartMany(string url, int count)
    {
        s_Many = new MorixWebRequest[count];
        s_ManyHandlers = new CollectingHandler[count];
        s_ManyAborted = new bool[count];
        for (int i = 0; i < count; ++i)
        {
            s_ManyHandlers[i] = new CollectingHandler();
            s_Many[i] = new MorixWebRequest(url, "GET", s_ManyHandlers[i], null);
            s_Many[i].SendWebRequest();
        }
    }

    // Aborts about one in ten of those still running; how many it aborted.
    public static int AbortSome(int seed)
    {
        System.Random random = new System.Random(seed);
        int aborted = 0;
        for (int i = 0; i < s_Many.Length; ++i)
            if (!s_Many[i].isDone && !s_ManyAborted[i] && random.Next(10) == 0)
            {
                s_Many[i].Abort();
                s_ManyAborted[i] = true;
                ++aborted;
            }
        return aborted;
    }

    public static bool AllManyDone()
    {
        foreach (MorixWebRequest request in s_Many)
            if (!request.isDone)
                return false;
        return true;
    }

    // "whole failedAborts wrong": whole bodies (completed once, no error), aborted requests that
    // failed, and anything else (a body cut without an error, or an error without an abort).
    public static string ManyReport(int length)
    {
        int whole = 0, failedAborts = 0, wrong = 0;
        for (int i = 0; i < s_Many.Length; ++i)
        {
            bool complete = s_Many[i].error == null && s_ManyHandlers[i].received.Length == length && s_ManyHandlers[i].completes == 1;
            if (complete)
                ++whole;
            else if (s_ManyAborted[i] && s_Many[i].error != null)
                ++failedAborts;
            else
                ++wrong;
            s_Many[i].Dispose();
            s_ManyHandlers[i].Dispose();
        }
        return whole + " " + failedAborts + " " + wrong;
    }

    // Every InternalCall method the module's assembly declares, as registered names.
    public static string InternalCallNames()
    {
        System.Collections.Generic.List<string> names = new System.Collections.Generic.List<string>();
        const System.Reflection.BindingFlags all = System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.NonPublic |
                                                   System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.Instance |
                                                   System.Reflection.BindingFlags.DeclaredOnly;
        foreach (Type type in typeof(MorixWebRequest).Assembly.GetTypes())
            foreach (System.Reflection.MethodInfo method in type.GetMethods(all))
                if ((method.GetMethodImplementationFlags() & System.Reflection.MethodImplAttributes.InternalCall) != 0)
                    names.Add(type.Namespace + "." + type.Name + "::" + method.Name);
        names.Sort(string.CompareOrdinal);
        return string.Join("\n", names.ToArray());
    }

    static string Catch(Action action)
    {
        try
        {
            action();
            return "returned\n";
        }
        catch (ArgumentNullException exception)
        {
            return exception.GetType().FullName + "|" + exception.ParamName + "\n";
        }
        catch (Exception exception)
        {
            return exception.GetType().FullName + "|" + exception.Message + "\n";
        }
    }

    static MorixWebRequest s_TextureRequest;
    static DownloadHandlerTexture s_TextureHandler;

    // Sends a GET of an image into a texture handler; what asking for the texture says before
    // the request is done.
    public static string SendTexture(string url, bool readable)
    {
        s_TextureHandler = new DownloadHandlerTexture(readable);
        s_TextureRequest = new MorixWebRequest(url, "GET", s_TextureHandler, null);
        s_TextureRequest.SendWebRequest();
        return TextureOrError();
    }

    public static bool IsTextureSent() { return s_TextureRequest.isDone; }

    // The texture's size and readability, "null", or the exception's type and message.
    public static string TextureOrError()
    {
        try
        {
            Texture2D texture = s_TextureHandler.texture;
            if (texture == null)
                return "null";
            string pixels;
            try
            {
                pixels = texture.GetPixels().Length.ToString();
            }
            catch (Exception e)
            {
                pixels = e.GetType().Name;
            }
            return texture.width + "x" + texture.height + " " + pixels + " " + (DownloadHandlerTexture.GetContent(s_TextureRequest) == texture);
        }
        catch (Exception e)
        {
            return e.GetType().Name + ": " + e.Message;
        }
    }

    public static string TextureWithoutHandler()
    {
        DownloadHandlerTexture handler = new DownloadHandlerTexture();
        handler.Dispose();
        try
        {
            return handler.texture == null ? "null" : "texture";
        }
        catch (Exception e)
        {
            return e.GetType().Name + " " + ((ArgumentNullException)e).ParamName;
        }
    }

    public static void DisposeTexture()
    {
        s_TextureRequest.Dispose();
        s_TextureHandler.Dispose();
    }

    static MorixWebRequest s_AudioRequest;
    static DownloadHandlerAudioClip s_AudioHandler;

    public static void SendAudioClip(string url, int audioType)
    {
        s_AudioHandler = new DownloadHandlerAudioClip(url, audioType);
        s_AudioRequest = new MorixWebRequest(url, "GET", s_AudioHandler, null);
        s_AudioRequest.SendWebRequest();
    }

    public static bool IsAudioClipSent() { return s_AudioRequest.isDone; }

    // "samples channels frequency same-clip", then every sample; "0" until the clip's
    // sound is there, "null" without a clip.
    public static string AudioClipReport()
    {
        AudioClip clip = s_AudioHandler.audioClip;
        if (clip == null)
            return "null";
        if (clip.samples == 0)
            return "0 ";
        bool same = s_AudioHandler.audioClip == clip && DownloadHandlerAudioClip.GetContent(s_AudioRequest) == clip;
        StringBuilder text = new StringBuilder();
        text.Append(clip.samples + " " + clip.channels + " " + clip.frequency + " " + same);
        float[] data = new float[clip.samples * clip.channels];
        if (!clip.GetData(data, 0))
            return "GetData failed";
        foreach (float value in data)
            text.Append(' ').Append(value.ToString("R", System.Globalization.CultureInfo.InvariantCulture));
        return text.ToString();
    }

    // Disposes of the request and the handler; what the disposed handler's clip then says.
    public static string DisposeAudioClip()
    {
        s_AudioRequest.Dispose();
        s_AudioHandler.Dispose();
        try
        {
            return s_AudioHandler.audioClip == null ? "null" : "clip";
        }
        catch (ArgumentNullException e)
        {
            return e.GetType().Name + " " + e.ParamName;
        }
    }

    static MorixWebRequest s_MovieRequest;
    static DownloadHandlerMovieTexture s_MovieHandler;

    // Sends the request; whether it is done already.
    public static string SendMovieTexture(string url)
    {
        s_MovieHandler = new DownloadHandlerMovieTexture();
        s_MovieRequest = new MorixWebRequest(url, "GET", s_MovieHandler, null);
        s_MovieRequest.SendWebRequest();
        return s_MovieRequest.isDone.ToString();
    }

    public static string IsMovieTextureSent() { return s_MovieRequest.isDone.ToString(); }

    // Plays the handler's movie texture; its instance ID, "null" without one, "other" when the
    // handler or GetContent hands out another.
    public static string PlayMovieTexture()
    {
        MovieTexture movie = s_MovieHandler.movieTexture;
        if (movie == null)
            return "null";
        if (s_MovieHandler.movieTexture != movie || DownloadHandlerMovieTexture.GetContent(s_MovieRequest) != movie)
            return "other";
        movie.Play();
        return movie.GetInstanceID().ToString();
    }

    // Disposes of the request and the handler and collects them; what the disposed handler then says.
    public static string DisposeMovieTexture()
    {
        DownloadHandlerMovieTexture handler = s_MovieHandler;
        s_MovieRequest.Dispose();
        handler.Dispose();
        s_MovieRequest = null;
        s_MovieHandler = null;
        GC.Collect();
        GC.WaitForPendingFinalizers();
        try
        {
            return handler.movieTexture == null ? "null" : "texture";
        }
        catch (ArgumentNullException e)
        {
            return e.GetType().Name + " " + e.ParamName;
        }
    }

    static MorixWebRequest s_LegacyRequest;

    public static void SendLegacy(string url)
    {
        s_LegacyRequest = new MorixWebRequest(url, "GET", new DownloadHandlerBuffer(), null);
        s_LegacyRequest.SendWebRequest();
    }

    public static string IsLegacySent() { return s_LegacyRequest.isDone.ToString(); }

    static object CallLegacy(string name, params object[] arguments)
    {
        System.Type www = typeof(DownloadHandler).Assembly.GetType("MorixEngine.Networking.WebRequestWWW");
        System.Reflection.MethodInfo method =
            www.GetMethod(name, System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Public);
        return method.Invoke(null, arguments);
    }

    // The legacy calls twice over the finished body: two clips and two textures.
    public static string LegacyReport()
    {
        DownloadHandler handler = s_LegacyRequest.downloadHandler;
        AudioClip a = (AudioClip)CallLegacy("InternalCreateAudioClipUsingDH", handler, "first.wav", false, false, 0);
        AudioClip b = (AudioClip)CallLegacy("InternalCreateAudioClipUsingDH", handler, "second.wav", true, false, 0);
        MovieTexture c = (MovieTexture)CallLegacy("InternalCreateMovieTextureUsingDH", handler);
        MovieTexture d = (MovieTexture)CallLegacy("InternalCreateMovieTextureUsingDH", handler);
        bool none = CallLegacy("InternalCreateAudioClipUsingDH", null, "x.wav", false, false, 0) == null &&
                    CallLegacy("InternalCreateMovieTextureUsingDH", new object[] { null }) == null;
        string report = "clips " + (a != null && b != null && a != b) + " textures " + (c != null && d != null && c != d) + " null " + none;
        foreach (MorixEngine.Object made in new MorixEngine.Object[] { a, b, c, d })
            if (made != null)
                MorixEngine.Object.DestroyImmediate(made);
        return report;
    }
}

// Keeps what a script handler receives and how.
public class CollectingHandler : DownloadHandlerScript
{
    public MemoryStream received = new MemoryStream();
    public int calls;
    public int maxPiece;
    public bool sameArray = true;
    public int lengthCalls;
    public int announced = -1;
    public bool lengthBeforeData = true;
    public int completes;
    public bool refuseFirst;
    byte[] m_Last;

    public CollectingHandler() { }
    public CollectingHandler(byte[] buffer) : base(buffer) { }

    protected override bool ReceiveData(byte[] data, int dataLength)
    {
        if (m_Last != null && !object.ReferenceEquals(m_Last, data))
            sameArray = false;
        m_Last = data;
        ++calls;
        maxPiece = Math.Max(maxPiece, dataLength);
        received.Write(data, 0, dataLength);
        return !refuseFirst;
    }

    protected override void ReceiveContentLength(int contentLength)
    {
        ++lengthCalls;
        announced = contentLength;
        if (calls > 0)
            lengthBeforeData = false;
    }

    protected override void CompleteContent() { ++completes; }
}

public class ProgressHandler : DownloadHandlerScript
{
    readonly float m_Value;
    public ProgressHandler(float value) { m_Value = value; }
    protected override float GetProgress() { return m_Value; }
}

public class DerivedProgressHandler : ProgressHandler
{
    public DerivedProgressHandler(float value) : base(value) { }
}
