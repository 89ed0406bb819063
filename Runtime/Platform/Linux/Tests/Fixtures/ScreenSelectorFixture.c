/* A stand-in "ScreenSelector.so": it keeps the player's callbacks and, when the window is
 * loaded, drives them in a fixed order and writes what it saw to the file the test names in
 * MORIX_SCREEN_SELECTOR_REPORT. The rows to capture come from MORIX_SCREEN_SELECTOR_CAPTURE
 * ("row,alternate;row,alternate"). */
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

typedef struct
{
    int32_t width;
    int32_t height;
} Resolution;
typedef struct
{
    Resolution* first;
    Resolution* last;
    Resolution* end;
} ResolutionList;
typedef struct
{
    char** first;
    char** last;
    char** end;
} TextList;

static void (*s_GetRowText)(int32_t, char*, char*, char*);
static int32_t (*s_CaptureBinding)(int32_t, bool);
static const ResolutionList* (*s_GetResolutions)(int32_t);
static void (*s_GetResolution)(int32_t*, int32_t*, bool*);
static void (*s_SetResolution)(int32_t, int32_t, bool);
static const TextList* (*s_GetQualityNames)(void);
static int32_t (*s_GetQuality)(void);
static void (*s_SetQuality)(int32_t);
static const TextList* (*s_GetDisplayNames)(void);
static int32_t (*s_GetMonitor)(void);
static void (*s_SetMonitor)(int32_t);

__attribute__((visibility("default"))) void SetupMorixCallbacks(void* a, void* b, void* c, void* d, void* e, void* f, void* g, void* h,
                                                                 void* i, void* j, void* k)
{
    s_GetRowText = a;
    s_CaptureBinding = b;
    s_GetResolutions = c;
    s_GetResolution = d;
    s_SetResolution = e;
    s_GetQualityNames = f;
    s_GetQuality = g;
    s_SetQuality = h;
    s_GetDisplayNames = i;
    s_GetMonitor = j;
    s_SetMonitor = k;
}

__attribute__((visibility("default"))) int LoadScreenSelectorWindow(void* library, const char* title, const char* icon, const char* banner)
{
    const char* path = getenv("MORIX_SCREEN_SELECTOR_REPORT");
    FILE* out = path != NULL ? fopen(path, "w") : NULL;
    if (out == NULL)
        return 0;
    fprintf(out, "library %s\ntitle %s\nicon %s\nbanner %s\n", library != NULL ? "set" : "null", title, icon, banner);

    const ResolutionList* resolutions = s_GetResolutions(0);
    fprintf(out, "display 0 resolutions %d\n", resolutions != NULL ? (int)(resolutions->last - resolutions->first) : -1);
    int32_t width = 0, height = 0;
    bool windowed = false;
    s_GetResolution(&width, &height, &windowed);
    fprintf(out, "resolution %d %d %s\n", width, height, windowed ? "windowed" : "fullscreen");
    s_SetResolution(800, 600, true);

    const TextList* quality = s_GetQualityNames();
    fprintf(out, "quality %d:", s_GetQuality());
    for (char** name = quality->first; name != quality->last; ++name)
        fprintf(out, " %s", *name);
    fprintf(out, "\n");
    s_SetQuality(1);
    const TextList* displays = s_GetDisplayNames();
    fprintf(out, "displays %d monitor %d\n", (int)(displays->last - displays->first), s_GetMonitor());
    s_SetMonitor(0);

    static char name[8192], primary[8192], alternate[8192];
    for (int row = 0; row < 5; ++row)
    {
        s_GetRowText(row, name, primary, alternate);
        fprintf(out, "row %d [%s] [%s] [%s]\n", row, name, primary, alternate);
    }

    const char* captures = getenv("MORIX_SCREEN_SELECTOR_CAPTURE");
    while (captures != NULL && *captures != '\0')
    {
        int row = 0, alt = 0, used = 0;
        if (sscanf(captures, "%d,%d%n", &row, &alt, &used) != 2)
            break;
        fflush(out);
        fprintf(out, "capture %d %d -> %d\n", row, alt, s_CaptureBinding(row, alt != 0));
        captures += used;
        if (*captures == ';')
            ++captures;
    }
    fclose(out);
    return 1;
}
