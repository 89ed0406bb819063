// The image conversion module: PNG and JPG encoding and decoding beside libpng and libjpeg called
// directly. The area has no code of its own yet; its pairs come with it.

#include <benchmark/benchmark.h>
