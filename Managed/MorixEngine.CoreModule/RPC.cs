using System;

namespace MorixEngine
{
    // Marks a script method that the legacy networking layer may call remotely.
    [AttributeUsage(AttributeTargets.Method, AllowMultiple = false)]
    public sealed class RPC : Attribute
    {
    }
}
