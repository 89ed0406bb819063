#version 300 es
#ifdef VERTEX
#ifndef MORIX_RUNTIME_INSTANCING_ARRAY_SIZE
#define MORIX_RUNTIME_INSTANCING_ARRAY_SIZE 2
#endif
struct InstanceData
{
    vec4 tint;
    vec4 shift;
};
layout(std140) uniform MorixInstancing_PerDraw0
{
    InstanceData morix_Instances[MORIX_RUNTIME_INSTANCING_ARRAY_SIZE];
};
layout(std140) uniform GlobalsBlock
{
    vec4 _BlockColor;
    float _BlockScale;
};
uniform vec4 hlslcc_mtx4x4morix_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];
uniform vec4 hlslcc_mtx4x4_Pair[8];
uniform mat3 _Tint3;
uniform int _Mode;
uniform float _Offsets[3];
in vec4 in_POSITION0;
out vec4 vs_COLOR0;
void main()
{
    vec4 world = hlslcc_mtx4x4morix_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4morix_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4morix_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4morix_ObjectToWorld[3] * in_POSITION0.w;
    world += morix_Instances[gl_InstanceID % MORIX_RUNTIME_INSTANCING_ARRAY_SIZE].shift;
    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * world.x + hlslcc_mtx4x4morix_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4morix_MatrixVP[2] * world.z + hlslcc_mtx4x4morix_MatrixVP[3] * world.w;
    vec3 tint = _Tint3 * vec3(_Offsets[0], _Offsets[1], _Offsets[2]);
    vs_COLOR0 = vec4(tint * float(_Mode), 0.0) + _BlockColor * _BlockScale + morix_Instances[0].tint;
    // Seven of the pair's eight columns: the last one goes unread.
    if (_Mode > 1000)
        vs_COLOR0 += hlslcc_mtx4x4_Pair[0] + hlslcc_mtx4x4_Pair[1] + hlslcc_mtx4x4_Pair[2] + hlslcc_mtx4x4_Pair[3] +
                     hlslcc_mtx4x4_Pair[4] + hlslcc_mtx4x4_Pair[5] + hlslcc_mtx4x4_Pair[6];
}
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform sampler2D _DetailTex;
in vec4 vs_COLOR0;
out vec4 SV_Target0;
void main()
{
    SV_Target0 = _Color + vs_COLOR0;
    if (vs_COLOR0.w > 100.0)
        SV_Target0 += texture(_MainTex, vec2(0.5)) + texture(_DetailTex, vec2(0.5));
}
#endif
