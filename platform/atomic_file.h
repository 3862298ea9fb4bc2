// Whole-file reads and crash-safe replacement of small state files (INI files, registry hives).
#pragma once

#include <mutex>
#include <string>

namespace nv::platform {

// Reads the whole file. False when it cannot be opened (aOut is then empty).
bool ReadWholeFile(const std::string& aPath, std::string& aOut);

// Replaces the file's content: writes a temporary file beside it, flushes it to disk and renames it
// over the target, so readers see the old or the new content, never a half-written one. The mode of
// an existing file is kept. False with a message when any step fails (the target is then unchanged).
bool WriteFileAtomic(const std::string& aPath, const std::string& aData, std::string& aErro);

// One mutex per file (by absolute, normalised path) for read-modify-write cycles within the process.
std::mutex& PathMutex(const std::string& aPath);

}  // namespace nv::platform
