/*
 * Serves the simulated browser pages as HTML built from strings. Every request value passes
 * through HtmlEscape before it is written into a page. Each GET page shows its parameters and a
 * form whose hidden fields post the same ePoiId back, and the POST handlers change platform-1
 * shops in the sim state under its mutex.
 */
#include "sim/sim_pages.h"

#include <httplib.h>

#include "sim/sim_server.h"

namespace nv::sim {

namespace {

std::string Page(const std::string& aTitle, const std::string& aBody) {
  // Only the title is escaped here; aBody is inserted as it is, so callers must pass HTML that
  // they have already escaped.
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(aTitle) +
         "</title></head><body><h1>" + HtmlEscape(aTitle) + "</h1>" + aBody + "</body></html>";
}

std::string Row(const std::string& aName, const std::string& aValue) {
  return "<tr><th>" + HtmlEscape(aName) + "</th><td>" + HtmlEscape(aValue) + "</td></tr>";
}

std::string Hidden(const std::string& aName, const std::string& aValue) {
  // The escaped double quote matters here, because the value sits inside a double-quoted
  // attribute.
  return "<input type=\"hidden\" name=\"" + HtmlEscape(aName) + "\" value=\"" + HtmlEscape(aValue) + "\">";
}

void Html(httplib::Response& res, const std::string& aHtml, int aStatus = 200) {
  res.status = aStatus;
  res.set_content(aHtml, "text/html; charset=utf-8");
}

// "123_0001" gives "123"; an ID without an underscore gives an empty account, unlike the service's
// WmidOf, which returns the whole ID.
std::string WmidOf(const std::string& aEPoiId) {
  auto p = aEPoiId.find('_');
  return p == std::string::npos ? std::string() : aEPoiId.substr(0, p);
}

// "123_0001" gives "0001"; only the first underscore splits the ID.
std::string BranchOf(const std::string& aEPoiId) {
  auto p = aEPoiId.find('_');
  return p == std::string::npos ? std::string() : aEPoiId.substr(p + 1);
}

}  // namespace

// Exactly five characters are replaced and every other byte is copied, so multi-byte UTF-8 text
// passes unchanged.
std::string HtmlEscape(const std::string& aText) {
  std::string out;
  for (char c : aText) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void RegisterPageRoutes(httplib::Server& svr, TSimContext& ctx) {
  // This page only echoes developerId and changes no state.
  svr.Get("/ziruzhu", [](const httplib::Request& req, httplib::Response& res) {
    Html(res, Page("美团外卖开放平台 - 商家自入驻（模拟）",
                   "<table>" + Row("开发者ID", req.get_param_value("developerId")) +
                       "</table><p>这是o2o-sim提供的模拟页面，请在模拟器的管理接口中创建账号和门店。</p>"));
  });

  // The sign key arrives in the query; the pages only say whether it was given, never show it.
  svr.Get("/MeiTuanStoremap.aspx", [](const httplib::Request& req, httplib::Response& res) {
    std::string ePoiId = req.get_param_value("ePoiId");
    std::string name = req.get_param_value("ePoiName");
    std::string body = "<table>" + Row("开发者ID", req.get_param_value("developerId")) +
                       Row("业务类型", req.get_param_value("businessId")) + Row("门店", ePoiId) +
                       Row("门店名称", name) + Row("签名", req.get_param_value("signKey").empty() ? "缺失" : "已提供") +
                       "</table>" + "<form method=\"post\" action=\"/MeiTuanStoremap.aspx\">" +
                       Hidden("ePoiId", ePoiId) + Hidden("ePoiName", name) +
                       "<button type=\"submit\">确认绑定美团门店</button></form>";
    Html(res, Page("美团门店映射（模拟）", body));
  });

  svr.Post("/MeiTuanStoremap.aspx", [&ctx](const httplib::Request& req, httplib::Response& res) {
    std::string ePoiId = req.get_param_value("ePoiId");
    // The lock covers both FindShop and PutShop, so no other request can change the shop between
    // the lookup and the store.
    std::lock_guard<std::mutex> lock(ctx.State.Mutex);
    TSimShop s;
    s.wmid = WmidOf(ePoiId);
    s.branch_no = BranchOf(ePoiId);
    s.platId = 1;
    s.ePoiName = req.get_param_value("ePoiName");
    // An existing platform-1 shop replaces the fresh values as a whole, so its other fields are
    // kept and the posted name is not applied; only take_away is then forced to "1".
    if (TSimShop* old = ctx.State.FindShop(ePoiId, 1)) s = *old;
    s.take_away = "1";
    TSimResult r = ctx.State.PutShop(s);
    // PutShop's message is escaped before it goes into the page, and the failure page is sent with
    // status 400.
    if (!r.ok) return Html(res, Page("绑定失败", "<p>" + HtmlEscape(r.msg) + "</p>"), 400);
    Html(res, Page("绑定成功", "<p>门店 " + HtmlEscape(ePoiId) + " 已绑定美团外卖。</p>"));
  });

  svr.Get("/MeiTuanReleasebinding.aspx", [](const httplib::Request& req, httplib::Response& res) {
    std::string ePoiId = req.get_param_value("ePoiId");
    std::string body = "<table>" + Row("业务类型", req.get_param_value("businessId")) + Row("门店", ePoiId) +
                       Row("签名", req.get_param_value("signKey").empty() ? "缺失" : "已提供") + "</table>" +
                       "<form method=\"post\" action=\"/MeiTuanReleasebinding.aspx\">" + Hidden("ePoiId", ePoiId) +
                       "<button type=\"submit\">解除绑定</button></form>";
    Html(res, Page("解除美团门店绑定（模拟）", body));
  });

  svr.Post("/MeiTuanReleasebinding.aspx", [&ctx](const httplib::Request& req, httplib::Response& res) {
    std::string ePoiId = req.get_param_value("ePoiId");
    std::lock_guard<std::mutex> lock(ctx.State.Mutex);
    // Only the platform-1 shop with this ID is removed, so a platform-2 shop with the same ID
    // stays; a missing shop answers 404.
    if (!ctx.State.RemoveShop(ePoiId, 1))
      return Html(res, Page("解除绑定失败", "<p>门店不存在：" + HtmlEscape(ePoiId) + "</p>"), 404);
    Html(res, Page("解除绑定成功", "<p>门店 " + HtmlEscape(ePoiId) + " 已解除美团绑定。</p>"));
  });
}

}  // namespace nv::sim
