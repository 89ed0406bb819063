#ifdef VERTEX
#ifndef MORIX_RUNTIME_INSTANCING_ARRAY_SIZE
#define MORIX_RUNTIME_INSTANCING_ARRAY_SIZE 2
#endif
uniform vec4 hlslcc_mtx4x4morix_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];
uniform vec4 hlslcc_mtx4x4_Pair[8];
uniform vec4 _InstanceShift[MORIX_RUNTIME_INSTANCING_ARRAY_SIZE];
uniform mat3 _Tint3;
uniform int _Mode;
uniform float _Offsets[3];
attribute vec4 _glesVertex;
varying vec4 vs_COLOR0;
void main()
{
    vec4 world = hlslcc_mtx4x4morix_ObjectToWorld[0] * _glesVertex.x + hlslcc_mtx4x4morix_ObjectToWorld[1] * _glesVertex.y +
                 hlslcc_mtx4x4morix_ObjectToWorld[2] * _glesVertex.z + hlslcc_mtx4x4morix_ObjectToWorld[3] * _glesVertex.w;
    world += _InstanceShift[MORIX_RUNTIME_INSTANCING_ARRAY_SIZE - 1];
    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * world.x + hlslcc_mtx4x4morix_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4morix_MatrixVP[2] * world.z + hlslcc_mtx4x4morix_MatrixVP[3] * world.w;
    vec3 tint = _Tint3 * vec3(_Offsets[0], _Offsets[1], _Offsets[2]);
    vs_COLOR0 = vec4(tint * float(_Mode), 0.0);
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
varying vec4 vs_COLOR0;
void main()
{
    gl_FragColor = _Color + vs_COLOR0;
    if (vs_COLOR0.w > 100.0)
        gl_FragColor += texture2D(_MainTex, vec2(0.5)) + texture2D(_DetailTex, vec2(0.5));
}
#endif
