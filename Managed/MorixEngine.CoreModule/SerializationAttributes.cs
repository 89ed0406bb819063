using System;

namespace MorixEngine
{
    // A non-public field the engine stores with the script's other fields.
    [AttributeUsage(AttributeTargets.Field)]
    public sealed class SerializeField : Attribute
    {
    }

    // Every non-public field of the class is stored as if it carried SerializeField.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SerializePrivateVariables : Attribute
    {
    }
}
