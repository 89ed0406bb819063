using System;

namespace MorixEngine
{
    // The exception the engine's own checks throw into scripts.
    [Serializable]
    public class MorixException : Exception
    {
        public MorixException() : base()
        {
        }

        public MorixException(string message) : base(message)
        {
        }
    }
}
