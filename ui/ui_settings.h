// The NVWMConfig.ini keys the windows add, each with its section and default in one place.
#pragma once

#include <string>

namespace nv {

struct TUiIniKey {
  const char* Section;
  const char* Name;
  const char* Default;
};

// The host-application notice after order data changed: a program started with the argument
// "1074" (no shell; the first word is the program, the rest are its arguments). Empty: none.
inline constexpr TUiIniKey kHostAppRefreshCommand{"HostApp", "RefreshCommand", ""};
// New-order and start-up balloons as desktop notifications ("1") or not at all ("0").
inline constexpr TUiIniKey kDesktopNotify{"Main", "DesktopNotify", "1"};
// The service portal shown in the about box.
inline constexpr TUiIniKey kPortalUrl{"NetConfig", "PortalUrl", "http://127.0.0.1:8080/"};
// The window skin: a built-in name or a skin file.
inline constexpr TUiIniKey kMainSkin{"Main", "Skin", "meituan"};

std::string UiSetting(const TUiIniKey& aKey);

// Starts the configured host-application command, if any; never waits for it. False with a
// message when it could not be started.
bool NotifyHostApp(std::string& aErro);

}  // namespace nv
