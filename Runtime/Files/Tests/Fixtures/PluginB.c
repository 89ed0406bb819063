/* A plug-in that another plug-in needs (libA.so links against it by its name alone). */
int morix_plugin_b_value(void) { return 2; }
