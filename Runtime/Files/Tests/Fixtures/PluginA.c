/* A plug-in that cannot load before libB.so is in the process: the loader finds its
 * dependency only among the libraries already loaded. */
int morix_plugin_b_value(void);
int morix_plugin_a_value(void) { return morix_plugin_b_value() + 1; }
