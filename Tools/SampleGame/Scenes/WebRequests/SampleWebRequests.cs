using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.Security.Cryptography;
using System.Text;
using System.Threading;
using MorixEngine;
using MorixEngine.Networking;

// In the web-request scene: at its start asks the run's server (-sample-web-requests BASE_URL),
// one request after another, each awaited, for the PNG (shown on this cube), the text through the
// redirect chain, a POST to the echo server, the asset bundle through the download cache, the
// streamed body through a script handler, a closed port and the slow body aborted once its first
// bytes came; logs what each answered. Without a server it asks for nothing and says so.
public class SampleWebRequests : MonoBehaviour
{
    // Written by the builder: "name value" lines (WebRequestsLevel.cpp).
    public string settings = "";

    // The server's base URL from the command line (the scene's driving part); "" without one.
    internal static string s_BaseUrl = "";
    // Whether a scene's requests are under way: its last frame waits for them.
    internal static bool s_Busy;

    Dictionary<string, string> m_Settings = new Dictionary<string, string>();

    void Awake()
    {
        foreach (string line in settings.Split('\n'))
        {
            int space = line.IndexOf(' ');
            if (space > 0)
                m_Settings[line.Substring(0, space)] = line.Substring(space + 1);
        }
        s_Busy = s_BaseUrl.Length > 0;
    }

    string Setting(string name)
    {
        string value;
        return m_Settings.TryGetValue(name, out value) ? value : "";
    }

    static string Hex(byte[] bytes)
    {
        StringBuilder text = new StringBuilder(bytes.Length * 2);
        foreach (byte b in bytes)
            text.Append(b.ToString("x2"));
        return text.ToString();
    }

    static string Sha256Of(byte[] bytes)
    {
        using (SHA256 sha = SHA256.Create())
            return Hex(sha.ComputeHash(bytes ?? new byte[0]));
    }

    // The frames of a request in flight give the transfer real time, however fast they come.
    void Update()
    {
        if (s_Busy)
            Thread.Sleep(2);
    }

    void LogRequest(string label, MorixWebRequest request, string sha)
    {
        string contentType = request.GetResponseHeader("Content-Type");
        Debug.Log("SampleGame: web request " + label + ": url " + request.url + "; responseCode " + request.responseCode +
                  "; isNetworkError " + request.isNetworkError + "; isHttpError " + request.isHttpError + "; error " +
                  (request.error ?? "none") + "; downloadedBytes " + request.downloadedBytes + "; sha256 " + sha + "; contentType " +
                  (contentType ?? "none"));
    }

    IEnumerator Start()
    {
        if (s_BaseUrl.Length == 0)
        {
            Debug.Log("SampleGame: web requests: no server given (-sample-web-requests), nothing requested");
            yield break;
        }
        string baseUrl = s_BaseUrl.TrimEnd('/');
        Debug.Log("SampleGame: web requests: server " + baseUrl);
        float started = Time.realtimeSinceStartup;
        yield return Texture(baseUrl);
        yield return Text(baseUrl);
        yield return Post(baseUrl);
        yield return Bundle(baseUrl);
        yield return Stream(baseUrl);
        yield return Closed();
        yield return Aborted(baseUrl);
        Debug.Log("SampleGame: web requests: done in " + ((Time.realtimeSinceStartup - started) * 1000.0f).ToString("F0") + " ms");
        s_Busy = false;
    }

    IEnumerator Texture(string baseUrl)
    {
        using (MorixWebRequest request = new MorixWebRequest(baseUrl + Setting("texture"), MorixWebRequest.kHttpVerbGET, new DownloadHandlerTexture(true), null))
        {
            yield return request.SendWebRequest();
            Texture2D texture = request.isNetworkError || request.isHttpError ? null : DownloadHandlerTexture.GetContent(request);
            LogRequest("texture", request, Sha256Of(request.downloadHandler.data));
            if (texture == null)
            {
                Debug.Log("SampleGame: web request texture: no texture");
                yield break;
            }
            // Pixels as RGBA bytes, rows from the picture's top (the texture's last row).
            Color32[] pixels = texture.GetPixels32();
            int width = texture.width, height = texture.height;
            byte[] bytes = new byte[pixels.Length * 4];
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    Color32 pixel = pixels[(height - 1 - y) * width + x];
                    int at = (y * width + x) * 4;
                    bytes[at] = pixel.r;
                    bytes[at + 1] = pixel.g;
                    bytes[at + 2] = pixel.b;
                    bytes[at + 3] = pixel.a;
                }
            Debug.Log("SampleGame: web request texture: pixels " + width + "x" + height + " sha256 " + Sha256Of(bytes));
            Renderer target = GetComponent<Renderer>();
            if (target != null)
                target.material.mainTexture = texture;
        }
    }

    IEnumerator Text(string baseUrl)
    {
        using (MorixWebRequest request = MorixWebRequest.Get(baseUrl + Setting("firstHop")))
        {
            yield return request.SendWebRequest();
            LogRequest("text", request, Sha256Of(request.downloadHandler.data));
        }
    }

    // Straight to the echo server, then through the 307 hop, which keeps the method and body.
    IEnumerator Post(string baseUrl)
    {
        yield return PostTo("post", baseUrl + Setting("post"));
        yield return PostTo("post307", baseUrl + Setting("postRedirected"));
    }

    IEnumerator PostTo(string label, string url)
    {
        byte[] body = Encoding.UTF8.GetBytes(Setting("postBody"));
        using (MorixWebRequest request = MorixWebRequest.Post(url, body, null))
        {
            request.SetRequestHeader(Setting("postHeader"), Setting("postValue"));
            yield return request.SendWebRequest();
            LogRequest(label, request, Sha256Of(request.downloadHandler.data));
            Debug.Log("SampleGame: web request " + label + ": body sha256 " + Sha256Of(body));
        }
    }

    static Hash128 HashOf(string hex)
    {
        uint[] words = new uint[4];
        for (int i = 0; i < 4; ++i)
            words[i] = Convert.ToUInt32(hex.Substring(i * 8, 8), 16);
        return new Hash128(words[0], words[1], words[2], words[3]);
    }

    IEnumerator Bundle(string baseUrl)
    {
        string url = baseUrl + Setting("bundle");
        DownloadHandlerAssetBundle handler = new DownloadHandlerAssetBundle(url, Setting("bundleName"), HashOf(Setting("bundleHash")), 0);
        using (MorixWebRequest request = new MorixWebRequest(url, MorixWebRequest.kHttpVerbGET, handler, null))
        {
            yield return request.SendWebRequest();
            LogRequest("bundle", request, "none");
            AssetBundle bundle = handler.assetBundle;
            MorixEngine.Object[] materials = bundle != null ? bundle.LoadAllAssets(typeof(Material)) : new MorixEngine.Object[0];
            Material material = materials.Length == 1 ? materials[0] as Material : null;
            // A request the cache served made no connection: no response code.
            Debug.Log("SampleGame: web request bundle: material " + (material != null ? material.name : "none") + "; connected " +
                      (request.responseCode != 0));
            if (bundle != null)
                bundle.Unload(true);
        }
    }

    IEnumerator Stream(string baseUrl)
    {
        StreamHandler handler = new StreamHandler(new byte[int.Parse(Setting("buffer"))]);
        using (MorixWebRequest request = new MorixWebRequest(baseUrl + Setting("stream"), MorixWebRequest.kHttpVerbGET, handler, null))
        {
            yield return request.SendWebRequest();
            byte[] joined = handler.received.ToArray();
            LogRequest("stream", request, Sha256Of(joined));
            Debug.Log("SampleGame: web request stream: pieces " + handler.pieces + "; largest " + handler.largest + "; content length " +
                      handler.announced + "; length before the first piece " + handler.lengthFirst + "; same buffer " + handler.sameBuffer +
                      "; completed " + handler.completed);
        }
    }

    IEnumerator Closed()
    {
        using (MorixWebRequest request = MorixWebRequest.Get(Setting("closed")))
        {
            yield return request.SendWebRequest();
            LogRequest("closed", request, Sha256Of(request.downloadHandler.data));
        }
    }

    IEnumerator Aborted(string baseUrl)
    {
        using (MorixWebRequest request = MorixWebRequest.Get(baseUrl + Setting("slow")))
        {
            request.SendWebRequest();
            while (request.downloadedBytes == 0 && !request.isDone)
                yield return null;
            request.Abort();
            while (!request.isDone)
                yield return null;
            LogRequest("abort", request, "none");
        }
    }
}

// The streamed body's receiver: joins the pieces and notes their order.
public class StreamHandler : DownloadHandlerScript
{
    public MemoryStream received = new MemoryStream();
    public int pieces;
    public int largest;
    public int announced = -1;
    public bool lengthFirst;
    public bool sameBuffer = true;
    public bool completed;
    byte[] m_Buffer;

    public StreamHandler(byte[] buffer) : base(buffer) { m_Buffer = buffer; }

    protected override bool ReceiveData(byte[] data, int dataLength)
    {
        if (!object.ReferenceEquals(data, m_Buffer))
            sameBuffer = false;
        ++pieces;
        largest = Math.Max(largest, dataLength);
        received.Write(data, 0, dataLength);
        return true;
    }

    protected override void ReceiveContentLength(int contentLength)
    {
        announced = contentLength;
        lengthFirst = pieces == 0;
    }

    protected override void CompleteContent() { completed = true; }
}
