// Every key of "NVWMConfig.ini" in one table: section, name, type, default and whether the value is
// a secret. Code reads and writes the file through these entries, so a default lives in one place
// and docs/configuration.md can be checked against the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nv {

enum class TSettingType {
  Text,
  Integer,  // a decimal number
  Flag,     // "1" on, anything else off
};

struct TSetting {
  // The section; kProductSection for the keys of the section named after the docked product.
  const char* Section;
  const char* Name;
  TSettingType Type;
  const char* Default;
  // Passwords, keys and fixed secrets: never logged, never shown.
  bool Secret;
};

// Stands for the section named after the docked product ([Option] "SoftVer"), e.g.
// [db_pinepos_nvwaimai]; reads and writes of such keys name the section.
inline constexpr const char kProductSection[] = "<SoftVer>";

namespace setting {

using enum TSettingType;

// [Main]
inline constexpr TSetting IsDebug{"Main", "IsDebug", Integer, "1", false};
inline constexpr TSetting IsSDKDebug{"Main", "IsSDKDebug", Integer, "1", false};
inline constexpr TSetting MainSoftVer{"Main", "SoftVer", Text, "", false};
inline constexpr TSetting MainFormHandle{"Main", "MainFormHandle", Integer, "0", false};
// New-order and start-up balloons as desktop notifications ("1") or not at all.
inline constexpr TSetting DesktopNotify{"Main", "DesktopNotify", Flag, "1", false};
// The window skin: a built-in name or a skin file.
inline constexpr TSetting MainSkin{"Main", "Skin", Text, "meituan", false};

// [Option]
inline constexpr TSetting SoftVer{"Option", "SoftVer", Text, "", false};
inline constexpr TSetting WMID{"Option", "WMID", Text, "", false};
inline constexpr TSetting WMKEY{"Option", "WMKEY", Text, "", true};
// The built-in key of WMKEY values written by older versions (read only).
inline constexpr TSetting WMKEYKey{"Option", "WMKEYKey", Text, "Vb3$kQ8&Rt1%Yh6=", true};
inline constexpr TSetting SoftId{"Option", "SoftId", Text, "", false};
inline constexpr TSetting BranchNo{"Option", "BranchNo", Text, "", false};
inline constexpr TSetting BranchName{"Option", "BranchName", Text, "", false};
inline constexpr TSetting PosNo{"Option", "PosNo", Text, "", false};
inline constexpr TSetting OperId{"Option", "OperId", Text, "", false};
inline constexpr TSetting LoginSaveAccount{"Option", "login_saveaccount", Flag, "0", false};
inline constexpr TSetting MainFormFullScreen{"Option", "mainform_fullscreen", Flag, "0", false};
inline constexpr TSetting UpdateUrl{"Option", "UpdateUrl", Text, "http://127.0.0.1:8080/down/nvwm_service/", false};
// The built-in key of DBPswd values written by older versions (read only).
inline constexpr TSetting DBPswdKey{"Option", "DBPswdKey", Text, "#Qm3t+7Kp/Wd2=", true};
inline constexpr TSetting SqlTrace{"Option", "SqlTrace", Flag, "0", false};
inline constexpr TSetting OrderPullTime{"Option", "order_pull_time", Integer, "10", false};
inline constexpr TSetting InfoUploadTime{"Option", "info_upload_time", Integer, "60", false};
inline constexpr TSetting InfoReUploadTime{"Option", "info_reupload_time", Integer, "1", false};
inline constexpr TSetting InfoUploadFailedReUploadTimes{"Option", "info_upload_failed_reupload_times", Integer, "3",
                                                        false};
// Largest item picture file the menu upload reads (KiB); larger files are refused with a message.
inline constexpr TSetting PicMaxSizeKb{"Option", "pic_max_size_kb", Integer, "5120", false};
// The order board sorts newest first (1) or oldest first (0); the board's sort button writes it.
inline constexpr TSetting OrderSort{"Option", "OrderSort", Flag, "0", false};

// [Board]: the order board's waiting times. Minutes a card waits for a decision before it turns
// orange (warn) and red (alarm); minutes after which the platform cancels an order nobody accepted
// (Meituan, Eleme; 0: the card shows no countdown).
inline constexpr TSetting BoardAgeWarn{"Board", "AgeWarnMinutes", Integer, "3", false};
inline constexpr TSetting BoardAgeAlarm{"Board", "AgeAlarmMinutes", Integer, "6", false};
inline constexpr TSetting BoardAutoCancel1{"Board", "AutoCancelMinutes1", Integer, "15", false};
inline constexpr TSetting BoardAutoCancel2{"Board", "AutoCancelMinutes2", Integer, "15", false};

// [NetConfig]
inline constexpr TSetting ServiceUrl{"NetConfig", "ServiceUrl", Text, "http://127.0.0.1:8080/NvService.ashx", false};
inline constexpr TSetting HTTPUseContrlType{"NetConfig", "HTTPUseContrlType", Integer, "1", false};
inline constexpr TSetting HTTPIsSyncRequest{"NetConfig", "HTTPIsSyncRequest", Integer, "1", false};
inline constexpr TSetting HTTPConnectTimeout{"NetConfig", "HTTPConnectTimeout", Integer, "15000", false};
inline constexpr TSetting HTTPReadTimeout{"NetConfig", "HTTPReadTimeout", Integer, "300000", false};
inline constexpr TSetting DeveloperId{"NetConfig", "DeveloperId", Text, "100100", false};
inline constexpr TSetting DeveloperSignKey{"NetConfig", "DeveloperSignKey", Text, "o2osim0signkey16", true};
inline constexpr TSetting BindPageHost{"NetConfig", "BindPageHost", Text, "http://127.0.0.1:8080", false};
inline constexpr TSetting RegisterPageHost{"NetConfig", "RegisterPageHost", Text, "http://127.0.0.1:8080", false};
inline constexpr TSetting PwdDigestPrefix{"NetConfig", "PwdDigestPrefix", Text, "qh", true};
inline constexpr TSetting PwdDigestSuffix{"NetConfig", "PwdDigestSuffix", Text, "2018", true};
// The service portal shown in the about box.
inline constexpr TSetting PortalUrl{"NetConfig", "PortalUrl", Text, "http://127.0.0.1:8080/", false};

// [HostApp]
inline constexpr TSetting RevMSGHandle{"HostApp", "RevMSGHandle", Integer, "0", false};
// The host-program notice after order data changed: a program started with the argument "1074"
// (no shell; the first word is the program, the rest its arguments). Empty: none.
inline constexpr TSetting RefreshCommand{"HostApp", "RefreshCommand", Text, "", false};

// [<docked product key>]
// Empty: SQLite for the products that allow it unless the section names a SQL Server (the store
// decides, TNVO2ODM::DefaultEngine).
inline constexpr TSetting DBEngine{kProductSection, "DBEngine", Text, "", false};
inline constexpr TSetting DBFile{kProductSection, "DBFile", Text, "data/o2o.db", false};
inline constexpr TSetting DBHost{kProductSection, "DBHost", Text, "127.0.0.1,1433", false};
inline constexpr TSetting DBUser{kProductSection, "DBUser", Text, "sa", false};
inline constexpr TSetting DBPswd{kProductSection, "DBPswd", Text, "", true};
inline constexpr TSetting DBName{kProductSection, "DBName", Text, "nvdinner_01", false};
inline constexpr TSetting DBOdbcDriver{kProductSection, "DBOdbcDriver", Text, "FreeTDS", false};
inline constexpr TSetting DBSoftPath{kProductSection, "DBSoftPath", Text, "", false};
inline constexpr TSetting DBPineposPrintSvrUrl{kProductSection, "DBPineposPrintSvrUrl", Text, "", false};
inline constexpr TSetting DBPineposPrintKey{kProductSection, "DBPineposPrintKey", Text, "PinePos8", true};
inline constexpr TSetting DBPineposPicUrl{kProductSection, "DBPineposPicUrl", Text, "http://127.0.0.1:7788/PosPic/",
                                          false};

// [Print]
// Raw CUPS queues (names separated by ",") that are sent PDF instead of ESC/POS.
inline constexpr TSetting PrintPdfQueues{"Print", "PdfQueues", Text, "", false};
// How often the ticket queue tries a failed ticket before it gives it up; 0 = until it prints.
inline constexpr TSetting PrintRetryTimes{"Print", "RetryTimes", Integer, "20", false};
// Seconds between two tries of a failed ticket.
inline constexpr TSetting PrintRetrySeconds{"Print", "RetrySeconds", Integer, "15", false};

// [Speech]: the online speech service, read at every sentence.
inline constexpr TSetting TTSTokenUrl{"Speech", "TTSTokenUrl", Text, "https://openapi.baidu.com/oauth/2.0/token",
                                      false};
inline constexpr TSetting TTSUrl{"Speech", "TTSUrl", Text, "http://tsn.baidu.com/text2audio", false};
inline constexpr TSetting TTSApiKey{"Speech", "TTSApiKey", Text, "Qm4TxZr8LwN2yKc7HvB3sPdJ", true};
inline constexpr TSetting TTSSecretKey{"Speech", "TTSSecretKey", Text, "Ut6wKe9RbM3nQv1XsC8jLp5YdH2aFg7Z", true};
// A folder for WAV files in place of the sound device (relative: under the program folder).
inline constexpr TSetting AudioOut{"Speech", "AudioOut", Text, "", false};
// 1: when more than one reminder waits, one sentence counts them; 0: one after the other.
inline constexpr TSetting TipsCountSentence{"Speech", "TipsCountSentence", Flag, "1", false};

}  // namespace setting

// Every entry above, in the order of the file's documentation. ([Params] holds the parameter
// overrides "<var_no>_<slot>", whose names come from the store's parameter rows.)
const std::vector<const TSetting*>& AllSettings();

// The value as the file has it, the default when the key is missing. aSection names the section
// of a kProductSection key (the docked product key) and must be empty for the others.
std::string ReadSetting(const TSetting& aKey, const std::string& aSection = "");
// The value trimmed; the default also when the value is blank.
std::string ReadSettingOrDefault(const TSetting& aKey, const std::string& aSection = "");
// Whether the file sets the key to a non-blank value (its default does not count).
bool SettingIsSet(const TSetting& aKey, const std::string& aSection = "");
// An Integer or Flag key as a number; the default when the value is not a number.
int64_t ReadSettingInt(const TSetting& aKey, const std::string& aSection = "");
// A Flag key: true for "1".
bool ReadSettingFlag(const TSetting& aKey, const std::string& aSection = "");
// Writes the value (creating the file and section as needed).
bool WriteSetting(const TSetting& aKey, const std::string& aValue, const std::string& aSection = "");
// Writes the default when the key is missing, so that it shows in the file for editing.
void WriteSettingDefault(const TSetting& aKey, const std::string& aValue);

}  // namespace nv
