using System.Globalization;
using MorixEngine;
using MorixEngineInternal;

namespace Morix.Tests
{
    // Scripts steering realtime GI and its debug view.
    public static class RealtimeGIScripts
    {
        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        public static string SetIndirectScale(float value)
        {
            return Outcome.Value(() => { DynamicGI.indirectScale = value; return F(DynamicGI.indirectScale); });
        }

        public static string SetUpdateThreshold(float value)
        {
            return Outcome.Value(() => { DynamicGI.updateThreshold = value; return F(DynamicGI.updateThreshold); });
        }

        // Sets the synchronous mode, then reads it and the converged flag.
        public static string Flags(bool synchronous)
        {
            return Outcome.Value(() => { DynamicGI.synchronousMode = synchronous; return DynamicGI.synchronousMode + " " + DynamicGI.isConverged; });
        }

        // An array of the length (a negative one for null).
        public static string SetEnvironmentData(int length)
        {
            return Outcome.Of(() => DynamicGI.SetEnvironmentData(length < 0 ? null : new float[length]));
        }

        public static string SetEmissive(Renderer renderer, float r, float g, float b, float a)
        {
            return Outcome.Of(() => DynamicGI.SetEmissive(renderer, new Color(r, g, b, a)));
        }

        public static string UpdateEnvironment()
        {
            return Outcome.Of(() => DynamicGI.UpdateEnvironment());
        }

        // Runs the debug view's steps (p play, u pause, s stop, i instance skip by the count, y
        // system skip by it, t texture type set to it, r reset) and describes the state after each:
        // texType cycleMode pauseCycleMode.
        public static string Debug(string steps, int count)
        {
            string text = "";
            foreach (char step in steps)
            {
                switch (step)
                {
                    case 'p': GIDebugVisualisation.PlayCycleMode(); break;
                    case 'u': GIDebugVisualisation.PauseCycleMode(); break;
                    case 's': GIDebugVisualisation.StopCycleMode(); break;
                    case 'i': GIDebugVisualisation.CycleSkipInstances(count); break;
                    case 'y': GIDebugVisualisation.CycleSkipSystems(count); break;
                    case 't': GIDebugVisualisation.texType = count; break;
                    case 'r': GIDebugVisualisation.ResetRuntimeInputTextures(); break;
                }
                text += (text.Length > 0 ? "; " : "") + GIDebugVisualisation.texType + " " + GIDebugVisualisation.cycleMode + " " + GIDebugVisualisation.pauseCycleMode;
            }
            return text;
        }

        // The probe positions of a group after setting some.
        public static int ProbePositions(LightProbeGroup group)
        {
            group.probePositions = new Vector3[] { new Vector3(1, 2, 3) };
            return group.probePositions.Length;
        }
    }
}
