/* Compiled as C: the public header must be plain C and the library must link
   from a C program. Exercises calls that need no display. */
#include "kinemo/include/kinemo.h"

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

int main(void)
{
    KMPLAYSTATE state = kmGetPlayState();
    wchar_t* text = kmSecondToLoalTime(3661);
    int ok = state == KMPS_NOMEDIA && text && wcscmp(text, L"01:01:01") == 0
        && kmGetTotalTime() == 0 && kmHandleGraphEvent() == 0 && kmIsFileCanBeDecoded(NULL) == 0
        && WM_KM_GRAPHEVENT == 0x8001 && WM_KM_PLAYCOMPLETE == 10551;
    free(text);
    if (!ok)
        fprintf(stderr, "kinemo C interface check failed\n");
    return ok ? 0 : 1;
}
