// The window build of NVWMClient: the Qt application around the client's start and stop
// sequence (docked-product check with the database dialog, login, main window).
#pragma once

#include <functional>

#include "core/client_app.h"

namespace nv {

// True when a desktop can be reached (DISPLAY, WAYLAND_DISPLAY or a chosen Qt platform).
bool HasDesktop();

// Runs the client with windows; aWithApp runs once the Qt application exists. The result is the
// process exit code.
int RunGuiClient(int aArgc, char** aArgv, TClientOptions aOptions, const std::function<void()>& aWithApp);

}  // namespace nv
