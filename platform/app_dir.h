// The program folder: the folder of the running executable, or $NV_APPDIR when set.
#pragma once

#include <string>

namespace nv::platform {

// The program folder with a trailing "/".
std::string AppDir();
// The full path of the running executable.
std::string ExePath();
// Tests and tools may set the program folder explicitly (empty restores the default rule).
void SetAppDirOverride(const std::string& aDir);
// The root of every "system" location (registry files, system fonts...): $NV_SYSROOT or "/".
std::string SysRoot();

}  // namespace nv::platform
