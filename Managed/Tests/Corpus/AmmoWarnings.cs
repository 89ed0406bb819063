using System;
using MorixEngine;

namespace Morix.Corpus
{
    // Warns when a weapon runs low and reports a jam, pointing the console at the weapon.
    public class AmmoWarnings : MonoBehaviour
    {
        public int shots = 3;
        public int magazine = 30;

        void Start()
        {
            Debug.LogWarning("low ammo", this);
            Debug.LogWarningFormat("{0} shots left", shots);
            Debug.LogWarningFormat(this, "{0} of {1} left", shots, magazine);
            Debug.LogErrorFormat("jammed after {0} shots", magazine - shots);
            Debug.LogErrorFormat(this, "{0} jammed", "rifle");
            try
            {
                throw new InvalidOperationException("the breech is stuck");
            }
            catch (Exception exception)
            {
                Debug.LogException(exception, this);
            }
        }
    }
}
