#version 330
uniform vec4 c;
#ifdef VERTEX
in vec4 p;
#ifdef A
#endif
void main(){gl_Position=p;}
#endif
#ifdef FRAGMENT
out vec4 o;
void main(){o=c;}
#endif
