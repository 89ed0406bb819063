using System;

namespace MorixEngine
{
    // A reference to an object that the referring asset resolves through its resolver.
    [Serializable]
    public struct ExposedReference<T> where T : Object
    {
        public T defaultValue;
    }
}
