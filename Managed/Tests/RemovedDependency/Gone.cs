namespace RemovedDependency
{
    // Compiled and referenced by the test fixtures, but left out of the data folder: methods
    // whose signatures name it cannot be loaded.
    public class Gone
    {
    }
}
