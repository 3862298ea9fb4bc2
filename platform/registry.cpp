/*
 * Emulates the registry with one JSON file per hive in the registry folder of the system root. A
 * hive is a flat object whose member names are full backslash-separated key paths and whose
 * members are objects of named values; a key also exists when a longer stored path lies below it.
 * Reads load the file afresh on each call without locking. Changes go through ChangeHive, which
 * locks, reloads, applies a callback and saves. TRegistry keeps only the open key's stored path
 * and flags, so value calls need an OpenKey or OpenKeyReadOnly first.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/same_name.h"

namespace nv::platform {

namespace {

using json = nlohmann::ordered_json;

// The messages Windows gives for the same failures.
const char kNotFound[] = "系统找不到指定的文件。";
const char kAccessDenied[] = "拒绝访问。";

std::vector<std::string> SplitKey(const std::string& aKey) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : aKey) {
    if (c == '\\') {
      // Empty parts are dropped, so "\SOFTWARE\\App\" splits into SOFTWARE and App.
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// With the full count this rebuilds a tidy path from SplitKey's parts, e.g. SOFTWARE and App give
// "SOFTWARE\App".
std::string JoinKey(const std::vector<std::string>& aParts, size_t aCount) {
  std::string out;
  for (size_t i = 0; i < aCount && i < aParts.size(); ++i) {
    if (i) out += '\\';
    out += aParts[i];
  }
  return out;
}

// The stored spelling of a key, or nullptr.
const std::string* FindKey(const json& aHive, const std::string& aPath) {
  // A linear scan over all stored keys; the pointer refers into aHive and holds only while aHive
  // is unchanged.
  for (auto it = aHive.begin(); it != aHive.end(); ++it)
    if (SameName(it.key(), aPath)) return &it.key();
  return nullptr;
}

// A key exists when stored, or when a stored key lies below it; the root always exists.
bool KeyPresent(const json& aHive, const std::string& aPath) {
  if (aPath.empty() || FindKey(aHive, aPath)) return true;
  // The trailing backslash stops "App" from matching a stored "Apps\X"; a stored "A\B\C" makes
  // both "A" and "A\B" present.
  std::string prefix = aPath + "\\";
  for (auto it = aHive.begin(); it != aHive.end(); ++it)
    if (it.key().size() > prefix.size() && SameName(it.key().substr(0, prefix.size()), prefix)) return true;
  return false;
}

std::string RegistryDir() {
  return SysRoot() + "registry/";
}

// Loads a hive. A missing file is an empty hive; an unreadable or damaged file is an error, so a
// write never replaces a damaged hive with an empty one.
bool LoadHive(const std::string& aFile, json& aHive, std::string& aErro) {
  aHive = json::object();
  std::string text;
  if (!ReadWholeFile(aFile, text)) {
    // Only a file that does not exist counts as empty; one that exists but cannot be read fails
    // with kAccessDenied.
    if (::access(aFile.c_str(), F_OK) != 0) return true;
    aErro = kAccessDenied;
    return false;
  }
  if (text.empty()) return true;
  // Parsing without exceptions: a syntax error yields a discarded value, and valid JSON that is
  // not an object, such as an array, is refused as well.
  aHive = json::parse(text, nullptr, false);
  if (aHive.is_discarded() || !aHive.is_object()) {
    aHive = json::object();
    aErro = "注册表文件已损坏：" + aFile;
    return false;
  }
  return true;
}

// Holds the hive's lock file (other processes) and mutex (other threads) for one change.
class THiveLock {
 public:
  // FLock is the first member, so the thread mutex is taken before the flock is waited on; the
  // destructor closes the descriptor before FLock is released.
  explicit THiveLock(const std::string& aFile) : FLock(PathMutex(aFile)) {
    std::error_code ec;
    std::filesystem::create_directories(RegistryDir(), ec);
    // The flock sits on a separate ".lock" file, so saving the hive does not touch the file that
    // carries the lock.
    FFd = ::open((aFile + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (FFd >= 0) ::flock(FFd, LOCK_EX);
  }
  ~THiveLock() {
    if (FFd >= 0) ::close(FFd);  // closing drops the flock
  }
  THiveLock(const THiveLock&) = delete;
  THiveLock& operator=(const THiveLock&) = delete;

 private:
  std::lock_guard<std::mutex> FLock;
  int FFd = -1;
};

// Writable when the folder is writable and the hive either does not exist yet or is writable
// itself.
bool CanWriteHive(const std::string& aFile) {
  std::error_code ec;
  std::filesystem::create_directories(RegistryDir(), ec);
  if (::access(RegistryDir().c_str(), W_OK) != 0) return false;
  return ::access(aFile.c_str(), F_OK) != 0 || ::access(aFile.c_str(), W_OK) == 0;
}

// Runs aChange on the hive under its lock and saves it when aChange returns true.
bool ChangeHive(const std::string& aFile, std::string& aErro, const std::function<bool(json&)>& aChange) {
  THiveLock lock(aFile);
  json hive;
  // The hive is read again under the lock, so the callback sees every earlier committed change;
  // when it returns false the file is left untouched.
  if (!LoadHive(aFile, hive, aErro)) return false;
  if (!aChange(hive)) return false;
  // ordered_json keeps members in insertion order; dump(2) writes them indented by two spaces.
  return WriteFileAtomic(aFile, hive.dump(2), aErro);
}

}  // namespace

TRegistry::TRegistry(THive aRoot, TRegView aView) : FRoot(aRoot), FView(aView) {}

void TRegistry::SetRoot(THive aRoot) {
  // The open key belongs to the old root's file, so it is closed first; SetView does the same
  // because the mapping changes.
  CloseKey();
  FRoot = aRoot;
}

void TRegistry::SetView(TRegView aView) {
  CloseKey();
  FView = aView;
}

std::string TRegistry::HiveName(THive aRoot) {
  switch (aRoot) {
    case THive::ClassesRoot:
      return "HKCR";
    case THive::CurrentUser:
      return "HKCU";
    case THive::LocalMachine:
      return "HKLM";
    case THive::Users:
      return "HKU";
    case THive::CurrentConfig:
      return "HKCC";
  }
  // Reached only for a value outside the enumerators.
  return "HKLM";
}

std::string TRegistry::HiveFile(THive aRoot) {
  return RegistryDir() + HiveName(aRoot) + ".json";
}

// In the 32-bit view of LocalMachine a path under SOFTWARE gets Wow6432Node as its second part:
// "SOFTWARE\App" becomes "SOFTWARE\Wow6432Node\App". A bare "SOFTWARE" or a path already naming
// Wow6432Node second is left alone; every path is tidied through SplitKey and JoinKey.
std::string TRegistry::MapKey(const std::string& aKey) const {
  std::vector<std::string> parts = SplitKey(aKey);
  if (FView == TRegView::View32 && FRoot == THive::LocalMachine && parts.size() >= 2 &&
      SameName(parts[0], "SOFTWARE") && !SameName(parts[1], "Wow6432Node")) {
    parts.insert(parts.begin() + 1, "Wow6432Node");
  }
  return JoinKey(parts, parts.size());
}

void TRegistry::CloseKey() {
  FOpen = false;
  FWritable = false;
  FCurrentPath.clear();
}

bool TRegistry::OpenKeyReadOnly(const std::string& aKey) {
  CloseKey();
  FLastError.clear();
  std::string path = MapKey(aKey);
  json hive;
  if (!LoadHive(HiveFile(FRoot), hive, FLastError)) return false;
  if (!KeyPresent(hive, path)) {
    FLastError = kNotFound;
    return false;
  }
  const std::string* stored = FindKey(hive, path);
  // The stored spelling is kept when the key is stored; a key present only through keys below it
  // keeps the mapped path.
  FCurrentPath = stored ? *stored : path;
  FOpen = true;
  return true;
}

bool TRegistry::OpenKey(const std::string& aKey, bool aCanCreate) {
  CloseKey();
  FLastError.clear();
  const std::string file = HiveFile(FRoot);
  std::string path = MapKey(aKey);
  json hive;
  if (!LoadHive(file, hive, FLastError)) return false;
  bool present = KeyPresent(hive, path);
  if (!present && !aCanCreate) {
    FLastError = kNotFound;
    return false;
  }
  // Checked before any change, so opening even an existing key without write access fails with
  // kAccessDenied though it could be read.
  if (!CanWriteHive(file)) {
    FLastError = kAccessDenied;
    return false;
  }
  // Also taken when the key exists only through keys below it, so it gets its own entry to hold
  // values; the root (empty path) is never created.
  if (!present || (!path.empty() && !FindKey(hive, path))) {
    // Create the key and every missing key above it, keeping the spelling of those that exist.
    std::string created;
    bool ok = ChangeHive(file, FLastError, [&](json& h) {
      std::vector<std::string> parts = SplitKey(path);
      std::string parent;
      for (size_t i = 0; i < parts.size(); ++i) {
        // Walking "A\B\C" with only "a" stored: "A" resolves to "a", then "a\B" and "a\B\C" are
        // added, and created becomes "a\B\C".
        std::string candidate = parent.empty() ? parts[i] : parent + "\\" + parts[i];
        if (const std::string* stored = FindKey(h, candidate)) {
          parent = *stored;
        } else {
          h[candidate] = json::object();
          parent = candidate;
        }
      }
      created = parent;
      return true;
    });
    if (!ok) return false;
    // Later lookups through FCurrentPath then match the spelling just stored.
    path = created;
  } else if (const std::string* stored = FindKey(hive, path)) {
    path = *stored;
  }
  FCurrentPath = path;
  FOpen = true;
  FWritable = true;
  return true;
}

bool TRegistry::KeyExists(const std::string& aKey) const {
  json hive;
  std::string erro;
  if (!LoadHive(HiveFile(FRoot), hive, erro)) return false;
  return KeyPresent(hive, MapKey(aKey));
}

std::vector<std::string> TRegistry::GetKeyNames() const {
  std::vector<std::string> names;
  if (!FOpen) return names;
  json hive;
  std::string erro;
  if (!LoadHive(HiveFile(FRoot), hive, erro)) return names;
  // With the root open the prefix is empty and every stored key gives its first part.
  std::string prefix = FCurrentPath.empty() ? "" : FCurrentPath + "\\";
  for (auto it = hive.begin(); it != hive.end(); ++it) {
    const std::string& k = it.key();
    if (k.size() <= prefix.size() || !SameName(k.substr(0, prefix.size()), prefix)) continue;
    std::string child = k.substr(prefix.size());
    // Only the first part below the prefix is a child name; stored "A\B\C" and "A\B\D" under open
    // "A" give one "B", since a name SameName matches to an earlier one is skipped.
    child = child.substr(0, child.find('\\'));
    bool seen = child.empty();
    for (const auto& n : names) seen = seen || SameName(n, child);
    if (!seen) names.push_back(child);
  }
  return names;
}

std::vector<std::string> TRegistry::GetValueNames() const {
  std::vector<std::string> names;
  if (!FOpen) return names;
  json hive;
  std::string erro;
  if (!LoadHive(HiveFile(FRoot), hive, erro)) return names;
  if (const std::string* stored = FindKey(hive, FCurrentPath)) {
    const json& values = hive[*stored];
    if (values.is_object())
      for (auto it = values.begin(); it != values.end(); ++it) names.push_back(it.key());
  }
  return names;
}

bool TRegistry::ValueExists(const std::string& aName) const {
  for (const auto& n : GetValueNames())
    if (SameName(n, aName)) return true;
  return false;
}

namespace {

// The value aName of key aPath, or nullptr.
const json* FindValue(const json& aHive, const std::string& aPath, const std::string& aName) {
  const std::string* stored = FindKey(aHive, aPath);
  if (!stored) return nullptr;
  const json& values = aHive[*stored];
  if (!values.is_object()) return nullptr;
  for (auto it = values.begin(); it != values.end(); ++it)
    if (SameName(it.key(), aName)) return &it.value();
  return nullptr;
}

}  // namespace

bool TRegistry::ReadString(const std::string& aName, std::string& aValue) {
  FLastError.clear();
  aValue.clear();
  if (!FOpen) {
    FLastError = "没有打开的注册表项";
    return false;
  }
  json hive;
  if (!LoadHive(HiveFile(FRoot), hive, FLastError)) return false;
  const json* v = FindValue(hive, FCurrentPath, aName);
  if (!v) {
    FLastError = kNotFound;
    return false;
  }
  if (!v->is_string()) {
    FLastError = "“" + aName + "”的数据类型无效";
    return false;
  }
  aValue = v->get<std::string>();
  return true;
}

bool TRegistry::ReadInteger(const std::string& aName, uint32_t& aValue) {
  FLastError.clear();
  aValue = 0;
  if (!FOpen) {
    FLastError = "没有打开的注册表项";
    return false;
  }
  json hive;
  if (!LoadHive(HiveFile(FRoot), hive, FLastError)) return false;
  const json* v = FindValue(hive, FCurrentPath, aName);
  if (!v) {
    FLastError = kNotFound;
    return false;
  }
  // Unsigned numbers and non-negative signed ones pass; negatives, floats and strings fail with
  // the type message.
  if (!v->is_number_unsigned() && !(v->is_number_integer() && v->get<int64_t>() >= 0)) {
    FLastError = "“" + aName + "”的数据类型无效";
    return false;
  }
  aValue = static_cast<uint32_t>(v->get<uint64_t>());
  return true;
}

namespace {

// Sets (or with a null aValue removes) a value of an existing key.
bool SetValue(json& aHive, const std::string& aPath, const std::string& aName, const json* aValue, std::string& aErro) {
  const std::string* stored = FindKey(aHive, aPath);
  // The root (empty path) or a key present only through keys below it gets its own stored entry
  // here before the value is set.
  if (!stored) {
    if (!aPath.empty() && !KeyPresent(aHive, aPath)) {
      aErro = kNotFound;  // deleted by someone else since it was opened
      return false;
    }
    aHive[aPath] = json::object();
    stored = FindKey(aHive, aPath);
  }
  json& values = aHive[*stored];
  if (!values.is_object()) values = json::object();
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (!SameName(it.key(), aName)) continue;
    if (aValue) {
      it.value() = *aValue;
    } else {
      // Erasing invalidates the iterator, so the loop returns straight after.
      values.erase(it.key());
    }
    return true;
  }
  if (!aValue) {
    aErro = kNotFound;
    return false;
  }
  // A new value keeps the caller's spelling of aName; an existing one keeps its stored name and
  // only its data changes.
  values[aName] = *aValue;
  return true;
}

}  // namespace

bool TRegistry::WriteString(const std::string& aName, const std::string& aValue) {
  FLastError.clear();
  if (!FOpen || !FWritable) {
    FLastError = kAccessDenied;
    return false;
  }
  // The value is built before the callback, which ChangeHive runs synchronously under the lock, so
  // capturing by reference is enough.
  json v = aValue;
  return ChangeHive(HiveFile(FRoot), FLastError,
                    [&](json& h) { return SetValue(h, FCurrentPath, aName, &v, FLastError); });
}

bool TRegistry::WriteInteger(const std::string& aName, uint32_t aValue) {
  FLastError.clear();
  if (!FOpen || !FWritable) {
    FLastError = kAccessDenied;
    return false;
  }
  // A uint32_t is stored as an unsigned JSON number, which ReadInteger accepts.
  json v = aValue;
  return ChangeHive(HiveFile(FRoot), FLastError,
                    [&](json& h) { return SetValue(h, FCurrentPath, aName, &v, FLastError); });
}

bool TRegistry::DeleteValue(const std::string& aName) {
  FLastError.clear();
  if (!FOpen || !FWritable) {
    FLastError = kAccessDenied;
    return false;
  }
  // A null value makes SetValue remove the name, or fail with kNotFound when it is absent.
  return ChangeHive(HiveFile(FRoot), FLastError,
                    [&](json& h) { return SetValue(h, FCurrentPath, aName, nullptr, FLastError); });
}

bool TRegistry::DeleteKey(const std::string& aKey) {
  FLastError.clear();
  const std::string file = HiveFile(FRoot);
  // DeleteKey needs no open key; the path goes through the same view mapping as OpenKey.
  std::string path = MapKey(aKey);
  if (path.empty()) {
    FLastError = kAccessDenied;  // the hive root cannot be removed
    return false;
  }
  if (!CanWriteHive(file)) {
    FLastError = kAccessDenied;
    return false;
  }
  return ChangeHive(file, FLastError, [&](json& h) {
    // Checked again under the lock, since another writer may have removed the key.
    if (!KeyPresent(h, path)) {
      FLastError = kNotFound;
      return false;
    }
    std::string prefix = path + "\\";
    // Names are collected first because erasing while iterating the object would invalidate the
    // iterator; the key and every stored key below it are removed.
    std::vector<std::string> doomed;
    for (auto it = h.begin(); it != h.end(); ++it) {
      const std::string& k = it.key();
      if (SameName(k, path) || (k.size() > prefix.size() && SameName(k.substr(0, prefix.size()), prefix)))
        doomed.push_back(k);
    }
    for (const auto& k : doomed) h.erase(k);
    return true;
  });
}

}  // namespace nv::platform
