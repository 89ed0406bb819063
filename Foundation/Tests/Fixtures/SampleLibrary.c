/* A small shared library that the loader's tests open, look into and close. */
int morix_sample_counter = 41;

int morix_sample_add(int a, int b) { return a + b; }

int morix_sample_next(void) { return ++morix_sample_counter; }
