using System;
using System.Runtime.CompilerServices;

namespace Morix.Tests
{
    // Calls into native code that throws, and reports what arrived: the exception's full
    // class name, "|", its message.
    public static class ExceptionProbe
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Raise(int kind);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void RaiseLong(string prefix, int length);

        public static string Catch(int kind)
        {
            try
            {
                Raise(kind);
                return "returned";
            }
            catch (Exception exception)
            {
                return exception.GetType().FullName + "|" + exception.Message;
            }
        }

        public static string CatchLong(string prefix, int length)
        {
            try
            {
                RaiseLong(prefix, length);
                return "returned";
            }
            catch (Exception exception)
            {
                return exception.Message;
            }
        }

        public static void Throw(string message)
        {
            throw new InvalidOperationException(message);
        }

        // Stands in for the managed exception extraction, and fails.
        public static void FailToExtract(object exception, out string message, out string stackTrace)
        {
            throw new FormatException("the extraction failed");
        }
    }
}
