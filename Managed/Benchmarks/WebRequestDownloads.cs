// The managed side of the script download handler benchmark: one request at a time, its body
// either handed to a script handler piece by piece (counted, not kept) or kept by a buffer
// handler and read once at the end.
using MorixEngine.Networking;

namespace Morix.Benchmarks
{
    public class CountingDownloadHandler : DownloadHandlerScript
    {
        public long received;

        public CountingDownloadHandler(byte[] buffer) : base(buffer) { }

        protected override bool ReceiveData(byte[] data, int dataLength)
        {
            received += dataLength;
            return true;
        }
    }

    public static class WebRequestDownloads
    {
        static MorixWebRequest s_Request;
        static DownloadHandler s_Handler;

        public static void Start(string url, int scriptBufferSize)
        {
            s_Handler = scriptBufferSize > 0 ? (DownloadHandler)new CountingDownloadHandler(new byte[scriptBufferSize]) : new DownloadHandlerBuffer();
            s_Request = new MorixWebRequest(url, "GET", s_Handler, null);
            s_Request.SendWebRequest();
        }

        public static bool IsDone() { return s_Request.isDone; }

        // The body's length as the script saw it (-1 after an error); request and handler disposed.
        public static long Finish()
        {
            CountingDownloadHandler counting = s_Handler as CountingDownloadHandler;
            long length = s_Request.error != null ? -1 : counting != null ? counting.received : s_Handler.data.Length;
            s_Request.Dispose();
            s_Handler.Dispose();
            s_Request = null;
            s_Handler = null;
            return length;
        }
    }
}
