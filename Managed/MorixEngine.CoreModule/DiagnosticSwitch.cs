using System.Collections.Generic;

namespace MorixEngine
{
    // A switch of the engine's diagnostics, listed for the scripts that show them.
    public sealed class DiagnosticSwitch
    {
        public string name;
        public string description;
        public int flags;
        public object value;
        public object minValue;
        public object maxValue;
        public object persistentValue;
        public EnumInfo enumInfo;

        static void AppendDiagnosticSwitchToList(object list, string name, string description, int flags, object value, object minValue,
                                                 object maxValue, object persistentValue, object enumInfo)
        {
            List<DiagnosticSwitch> switches = list as List<DiagnosticSwitch>;
            if (switches == null)
                return;
            switches.Add(new DiagnosticSwitch {
                name = name,
                description = description,
                flags = flags,
                value = value,
                minValue = minValue,
                maxValue = maxValue,
                persistentValue = persistentValue,
                enumInfo = enumInfo as EnumInfo,
            });
        }
    }
}
