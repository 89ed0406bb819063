namespace MorixEngine
{
    // A script class that prepares its fields before the engine writes them and after it read them.
    public interface ISerializationCallbackReceiver
    {
        void OnBeforeSerialize();
        void OnAfterDeserialize();
    }
}
