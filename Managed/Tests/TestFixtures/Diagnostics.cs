using System;
using System.Globalization;
using System.Reflection;

namespace Morix.Tests
{
    // Calls one internal call of the engine's diagnostics surface (Debug, CrashReport, the
    // profiler classes, the player connection) by its class and method name, the way the
    // engine's classes call them, and describes what it answered.
    public static class Diagnostics
    {
        const BindingFlags kAny = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance;

        // The first parameter takes the argument when one is given (converted to its type);
        // the others get a fixed value of theirs. Answers "void", "null", "true", "false", a
        // number, a quoted string or "array:<length>:<element type>", then " out:<value>" for
        // each out parameter.
        public static string Call(string typeName, string methodName, string argument)
        {
            Type type = typeof(MorixEngine.Object).Assembly.GetType(typeName, true);
            MethodInfo method = type.GetMethod(methodName, kAny);
            if (method == null)
                return "no such method";
            ParameterInfo[] parameters = method.GetParameters();
            object[] arguments = new object[parameters.Length];
            for (int i = 0; i < parameters.Length; ++i)
                arguments[i] = i == 0 && !string.IsNullOrEmpty(argument) ? Convert(argument, parameters[i].ParameterType)
                                                                          : Placeholder(parameters[i].ParameterType);
            object target = method.IsStatic ? null : Activator.CreateInstance(type, true);
            object result = method.Invoke(target, arguments);
            string text = method.ReturnType == typeof(void) ? "void" : Describe(result);
            for (int i = 0; i < parameters.Length; ++i)
                if (parameters[i].IsOut)
                    text += " out:" + Describe(arguments[i]);
            return text;
        }

        static object Convert(string argument, Type type)
        {
            if (type == typeof(string))
                return argument;
            return System.Convert.ChangeType(argument, type, CultureInfo.InvariantCulture);
        }

        static object Placeholder(Type type)
        {
            if (type.IsByRef)
                type = type.GetElementType();
            if (type == typeof(string))
                return "x";
            if (type == typeof(bool))
                return true;
            if (type == typeof(IntPtr))
                return IntPtr.Zero;
            if (type == typeof(byte[]))
                return new byte[] { 1 };
            if (type.IsValueType)
                return Activator.CreateInstance(type);
            return null;
        }

        static string Describe(object value)
        {
            if (value == null)
                return "null";
            if (value is bool)
                return (bool)value ? "true" : "false";
            if (value is string)
                return "\"" + value + "\"";
            Array array = value as Array;
            if (array != null)
                return "array:" + array.Length + ":" + value.GetType().GetElementType().Name;
            IFormattable number = value as IFormattable;
            return number != null ? number.ToString(null, CultureInfo.InvariantCulture) : value.ToString();
        }
    }
}
