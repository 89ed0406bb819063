using MorixEngine;

namespace Morix.Corpus
{
    // Shows, on the object, which script it is and whether the object is batched statically, so
    // a level designer sees in the inspector the objects that still draw on their own.
    public class BatchingReport : MonoBehaviour
    {
        public string scriptName = "";
        public bool batchedStatically = true;
        public bool markedStatic = true;

        void Start()
        {
            scriptName = GetScriptClassName();
            batchedStatically = gameObject.isStaticBatchable;
            markedStatic = gameObject.isStatic;
        }
    }
}
