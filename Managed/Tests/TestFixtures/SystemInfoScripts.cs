using System;
using System.Reflection;
using MorixEngine;

namespace Morix.Tests
{
    // SystemInfo's properties by name, as text, and its format queries with what they throw.
    public static class SystemInfoScripts
    {
        public static string Get(string property)
        {
            object value = typeof(SystemInfo).GetProperty(property, BindingFlags.Public | BindingFlags.Static).GetValue(null, null);
            return value == null ? "null" : value.ToString();
        }

        public static string Format(string query, int format)
        {
            try
            {
                MethodInfo method = typeof(SystemInfo).GetMethod(query, BindingFlags.Public | BindingFlags.Static);
                return method.Invoke(null, new object[] { format }).ToString();
            }
            catch (TargetInvocationException wrapped)
            {
                return wrapped.InnerException.GetType().Name + ": " + wrapped.InnerException.Message;
            }
        }
    }
}
