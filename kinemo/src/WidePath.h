#pragma once

#include <string>

namespace kinemo {

// Turns a host path (wide, UTF-32) into a file URI for GStreamer; false for
// a null, empty or badly encoded path.
bool WidePathToUri(const wchar_t* pszPath, std::string& strUri);

}  // namespace kinemo
