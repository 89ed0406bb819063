#version 450
// Two uniform blocks: 96 bytes at set 1 binding 3, then 16 bytes at set 1 binding 4. Several
// reads of the first share one pointer type.
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
layout(set = 0, binding = 0) uniform sampler2D _MainTex;
layout(std140, set = 1, binding = 3) uniform FGlobals
{
    mat4 _Transform;
    vec4 _TintA;
    vec4 _TintB;
};
layout(std140, set = 1, binding = 4) uniform FSmall
{
    vec4 _Small;
};
void main()
{
    vec4 texel = texture(_MainTex, vs_TEXCOORD0);
    SV_Target0 = _Transform * texel * _TintA + _TintB + _Small;
}
