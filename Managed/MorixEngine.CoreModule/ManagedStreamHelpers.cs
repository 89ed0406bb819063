using System;
using System.IO;

namespace MorixEngine
{
    // The engine's three calls on a script's stream (an asset bundle loaded from a
    // System.IO.Stream). Each writes its result through the address the engine passes, so
    // that the call itself returns nothing; the stream arrives as a plain object and is
    // checked here, since the engine cannot tell a Stream from any other object.
    internal static class ManagedStreamHelpers
    {
        static Stream CheckedStream(object stream, IntPtr result)
        {
            if (result == IntPtr.Zero)
                throw new ArgumentException("The result address cannot be null.", "result");
            if (stream == null)
                throw new ArgumentNullException("stream", "The stream to load from cannot be null.");
            Stream checkedStream = stream as Stream;
            if (checkedStream == null)
                throw new ArgumentException("The object to load from is not a System.IO.Stream.", "stream");
            if (!checkedStream.CanRead)
                throw new ArgumentException("The stream to load from must be readable.", "stream");
            if (!checkedStream.CanSeek)
                throw new ArgumentException("The stream to load from must be seekable.", "stream");
            return checkedStream;
        }

        internal static unsafe void ManagedStreamRead(byte[] buffer, int offset, int count, object stream, IntPtr result)
        {
            Stream source = CheckedStream(stream, result);
            if (buffer == null)
                throw new ArgumentNullException("buffer");
            *(int*)result = source.Read(buffer, offset, count);
        }

        internal static unsafe void ManagedStreamSeek(long offset, SeekOrigin origin, object stream, IntPtr result)
        {
            Stream source = CheckedStream(stream, result);
            *(long*)result = source.Seek(offset, origin);
        }

        internal static unsafe void ManagedStreamLength(object stream, IntPtr result)
        {
            Stream source = CheckedStream(stream, result);
            *(long*)result = source.Length;
        }
    }
}
