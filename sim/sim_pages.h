// The browser pages of the o2o-sim: platform self-registration (/ziruzhu), store mapping
// (/MeiTuanStoremap.aspx) and release of a binding (/MeiTuanReleasebinding.aspx). GET shows the
// page; POST of its form performs the binding or the release on the sim's state.
#pragma once

#include <string>

namespace httplib {
class Server;
}

namespace nv::sim {

struct TSimContext;

void RegisterPageRoutes(httplib::Server& aServer, TSimContext& aCtx);
std::string HtmlEscape(const std::string& aText);

}  // namespace nv::sim
