// TRegistry: the registry, kept in files. One JSON file per hive under <SysRoot()>/registry/
// ("HKCR.json", "HKCU.json", "HKLM.json", "HKU.json", "HKCC.json"); each holds an object whose
// members are key paths ("\"-separated) mapping to objects of values (text = string value,
// unsigned number = DWORD value; the value name "" is the key's default value).
//
// Key paths and value names compare without regard to ASCII letter case. The 32-bit view maps
// HKLM "SOFTWARE\X" to "SOFTWARE\Wow6432Node\X", as a 32-bit program sees it on 64-bit Windows.
// Writes are serialised by a lock file (across processes) and a mutex (across threads) and replace
// the hive file atomically. Failures return false and leave a message in LastError().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nv::platform {

enum class THive { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };
enum class TRegView { View64, View32 };

class TRegistry {
 public:
  explicit TRegistry(THive aRoot = THive::CurrentUser, TRegView aView = TRegView::View64);

  THive Root() const { return FRoot; }
  void SetRoot(THive aRoot);
  TRegView View() const { return FView; }
  void SetView(TRegView aView);

  // Opens an existing key for reading only.
  bool OpenKeyReadOnly(const std::string& aKey);
  // Opens the key with full access; creates it (and the keys above it) when aCanCreate is true.
  bool OpenKey(const std::string& aKey, bool aCanCreate);
  void CloseKey();
  bool HasOpenKey() const { return FOpen; }
  // The open key's path as stored (after the view's mapping).
  const std::string& CurrentPath() const { return FCurrentPath; }

  bool KeyExists(const std::string& aKey) const;
  // Direct sub-keys and value names of the open key.
  std::vector<std::string> GetKeyNames() const;
  std::vector<std::string> GetValueNames() const;
  bool ValueExists(const std::string& aName) const;
  // False when the value is missing or of another type.
  bool ReadString(const std::string& aName, std::string& aValue);
  bool ReadInteger(const std::string& aName, uint32_t& aValue);

  // Writes need a key opened with full access.
  bool WriteString(const std::string& aName, const std::string& aValue);
  bool WriteInteger(const std::string& aName, uint32_t aValue);
  bool DeleteValue(const std::string& aName);
  // Removes the key with all its sub-keys (relative to the root, not to the open key).
  bool DeleteKey(const std::string& aKey);

  const std::string& LastError() const { return FLastError; }

  // "HKLM" etc.; and the hive file.
  static std::string HiveName(THive aRoot);
  static std::string HiveFile(THive aRoot);
  // The key path after normalising separators and applying the view.
  std::string MapKey(const std::string& aKey) const;

 private:
  THive FRoot;
  TRegView FView;
  bool FOpen = false;
  bool FWritable = false;
  std::string FCurrentPath;
  std::string FLastError;
};

}  // namespace nv::platform
