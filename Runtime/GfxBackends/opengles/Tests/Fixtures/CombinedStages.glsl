#ifdef GL_ES
precision highp float;
#endif
#if __VERSION__ >= 130
#define VERTEX_INPUT in
#define FRAGMENT_OUTPUT out vec4 fragmentColor;
#define FRAGMENT_COLOR fragmentColor
#else
#define VERTEX_INPUT attribute
#define FRAGMENT_OUTPUT
#define FRAGMENT_COLOR gl_FragColor
#endif
uniform vec4 _Color;
#ifdef VERTEX
VERTEX_INPUT vec4 in_POSITION0;
#if defined(NEVER_DEFINED)
this line is not GLSL and stays out of the compiled text
#endif
void main() { gl_Position = in_POSITION0; }
#endif
#ifdef FRAGMENT
FRAGMENT_OUTPUT
void main() { FRAGMENT_COLOR = _Color; }
#endif
