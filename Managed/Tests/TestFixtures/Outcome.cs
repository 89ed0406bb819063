using System;
using System.Reflection;

namespace Morix.Tests
{
    // What a script's call came to, as the binding tests compare it: "returned" (Of) or the
    // value returned, "null" for none (Value), or the exception's full class name, "|", its
    // message. An exception thrown through reflection is reported as the one it wraps.
    public static class Outcome
    {
        static string Of(Exception exception)
        {
            Exception thrown = exception is TargetInvocationException && exception.InnerException != null ? exception.InnerException : exception;
            return thrown.GetType().FullName + "|" + thrown.Message;
        }

        public static string Of(Action call)
        {
            try
            {
                call();
                return "returned";
            }
            catch (Exception exception)
            {
                return Of(exception);
            }
        }

        public static string Value(Func<object> call)
        {
            try
            {
                object value = call();
                return value == null ? "null" : value.ToString();
            }
            catch (Exception exception)
            {
                return Of(exception);
            }
        }
    }
}
