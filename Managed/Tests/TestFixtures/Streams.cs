using System;
using System.IO;

namespace Morix.Tests
{
    // Script streams for the managed stream file: one that counts the calls the engine makes
    // on it, remembers the last seek origin, and can be told to throw, to claim more bytes
    // than it read, or to stop being readable.
    public class CountingStream : Stream
    {
        readonly MemoryStream inner;
        public int reads;
        public int seeks;
        public int lengths;
        public int lastOrigin = -1;
        public bool throwOnRead;
        public int overReport;
        // CanRead answers true this many times, then false; negative: always true.
        public int readableAnswers = -1;

        public CountingStream(byte[] bytes) { inner = new MemoryStream(bytes, false); }

        public override bool CanRead
        {
            get
            {
                if (readableAnswers < 0)
                    return true;
                if (readableAnswers == 0)
                    return false;
                --readableAnswers;
                return true;
            }
        }
        public override bool CanSeek { get { return true; } }
        public override bool CanWrite { get { return false; } }
        public override long Length { get { ++lengths; return inner.Length; } }
        public override long Position { get { return inner.Position; } set { inner.Position = value; } }
        public override void Flush() {}
        public override void SetLength(long value) { throw new NotSupportedException(); }
        public override void Write(byte[] buffer, int offset, int count) { throw new NotSupportedException(); }

        public override int Read(byte[] buffer, int offset, int count)
        {
            ++reads;
            if (throwOnRead)
                throw new IOException("the stream broke");
            return inner.Read(buffer, offset, count) + overReport;
        }

        public override long Seek(long offset, SeekOrigin origin)
        {
            ++seeks;
            lastOrigin = (int)origin;
            return inner.Seek(offset, origin);
        }
    }

    public static class Streams
    {
        public static byte[] Pattern(int size)
        {
            byte[] bytes = new byte[size];
            for (int i = 0; i < size; ++i)
                bytes[i] = (byte)((i * 7 + i / 251) & 0xFF);
            return bytes;
        }

        public static MemoryStream NewMemoryStream(int size) { return new MemoryStream(Pattern(size), false); }
        public static MemoryStream NewStreamOf(byte[] bytes) { return new MemoryStream(bytes, false); }
        public static CountingStream NewCountingStream(int size) { return new CountingStream(Pattern(size)); }
        public static void SetThrowOnRead(CountingStream stream) { stream.throwOnRead = true; }
        public static void SetOverReport(CountingStream stream, int extra) { stream.overReport = extra; }
        public static int Reads(CountingStream stream) { return stream.reads; }
        public static int Seeks(CountingStream stream) { return stream.seeks; }
        public static int Lengths(CountingStream stream) { return stream.lengths; }
        public static int LastOrigin(CountingStream stream) { return stream.lastOrigin; }
        public static object NotAStream() { return new object(); }
    }
}
