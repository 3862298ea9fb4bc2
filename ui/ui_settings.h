// The NVWMConfig.ini keys the windows read; their entries (section, default) are in the settings
// table (foundation/settings.h).
#pragma once

#include <string>

#include "foundation/settings.h"

namespace nv {

inline constexpr const TSetting& kHostAppRefreshCommand = setting::RefreshCommand;
inline constexpr const TSetting& kDesktopNotify = setting::DesktopNotify;
inline constexpr const TSetting& kPortalUrl = setting::PortalUrl;
inline constexpr const TSetting& kMainSkin = setting::MainSkin;

// The value trimmed; the default when it is missing.
std::string UiSetting(const TSetting& aKey);

// Starts the configured host-application command, if any; never waits for it. False with a
// message when it could not be started.
bool NotifyHostApp(std::string& aErro);

}  // namespace nv
