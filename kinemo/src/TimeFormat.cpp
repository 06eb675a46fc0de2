/*
 * Formats a number of seconds as clock text in a malloc'd buffer, which passes to the caller, or
 * returns null when allocation fails.
 */
#include "kinemo/include/kinemo.h"

#include <cstdlib>
#include <cwchar>

extern "C" wchar_t* kmSecondToLoalTime(int32_t seconds)
{
    // "HH:MM:SS"; hours are not wrapped (the largest value has 6 digits).
    constexpr size_t kLength = 32;
    auto* pszTime = static_cast<wchar_t*>(std::malloc(kLength * sizeof(wchar_t)));
    if (!pszTime)
        return nullptr;
    // Negative input shares the zero text, so no minus signs reach the fields; 3661 gives
    // 01:01:01.
    if (seconds > 0)
        std::swprintf(pszTime, kLength, L"%02d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    else
        std::wcscpy(pszTime, L"00:00:00");
    return pszTime;
}
