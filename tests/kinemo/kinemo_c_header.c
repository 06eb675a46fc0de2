/* Compiled as C: the public header must be plain C and the library must link
   from a C program. Exercises calls that need no display, and that the
   library carries the version its header states: the soname follows the
   major number and the functions carry the named symbol version. */
#define _GNU_SOURCE
#include "kinemo/include/kinemo.h"

#include <dlfcn.h>
#include <link.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#define KM_STR2(x) #x
#define KM_STR(x) KM_STR2(x)

static int FindSoname(struct dl_phdr_info* info, size_t size, void* data)
{
    (void)size;
    const char* wanted = "/libkinemo.so." KM_STR(KINEMO_VERSION_MAJOR);
    const size_t n = strlen(info->dlpi_name), m = strlen(wanted);
    if (n >= m && strcmp(info->dlpi_name + n - m, wanted) == 0)
        *(int*)data = 1;
    return 0;
}

int main(void)
{
    KMPLAYSTATE state = kmGetPlayState();
    wchar_t* text = kmSecondToLoalTime(3661);
    int ok = state == KMPS_NOMEDIA && text && wcscmp(text, L"01:01:01") == 0 && kmGetTotalTime() == 0
             && kmHandleGraphEvent() == 0 && kmIsFileCanBeDecoded(NULL) == 0 && WM_KM_GRAPHEVENT == 0x8001
             && WM_KM_PLAYCOMPLETE == 10551;
    free(text);
    if (!ok)
        fprintf(stderr, "kinemo C interface check failed\n");

    int sonameFound = 0;
    dl_iterate_phdr(FindSoname, &sonameFound);
    if (!sonameFound) {
        fprintf(stderr, "libkinemo.so.%d is not what the program loaded\n", KINEMO_VERSION_MAJOR);
        ok = 0;
    }
    if (!dlvsym(RTLD_DEFAULT, "kmInitialize", "KINEMO_1.0")
        || !dlvsym(RTLD_DEFAULT, "kmIsFileCanBeDecoded", "KINEMO_1.0")) {
        fprintf(stderr, "the functions do not carry the symbol version KINEMO_1.0\n");
        ok = 0;
    }
    if (KINEMO_VERSION < KINEMO_MAKE_VERSION(1, 0, 0) || KINEMO_MAKE_VERSION(1, 2, 0) <= KINEMO_MAKE_VERSION(1, 1, 9)) {
        fprintf(stderr, "version numbers do not order\n");
        ok = 0;
    }
    return ok ? 0 : 1;
}
