// Upgrade packages: SQLite files holding the table "T_UpList", one row per script. The build tool
// writes them from the sources in store/sql/<engine>/<package id>/ (a manifest.txt giving order,
// kind, version, file and object of each script); the store reads them at start-up. The text
// helpers here decide how a script is run and are shared by both sides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nv {

struct TUpScript {
  std::string s_Finally_UpTime;  // version "Ver.YYMMDD.hhmm"
  std::string s_UpFileNM;        // source path (informational)
  std::string s_UpObject;        // function or procedure name ("FN"/"PR"), else empty
  std::string m_UpTxt;           // the script
  std::string s_UpType;          // "TB", "OT", "FN" or "PR"
  std::string s_LoadFunNM;       // not used
  int i_UpOrderNo = 0;           // execution order
  std::string s_DBVer;           // package id
};

// Reads aDir/manifest.txt and the script files it names. Lines: "<order> <kind> <version> <file>
// [<object>]"; blank lines and lines starting with "#" are skipped. aSourcePrefix goes before the
// file name in s_UpFileNM.
bool ReadPackageManifest(const std::string& aDir, const std::string& aPackageId, const std::string& aSourcePrefix,
                         std::vector<TUpScript>& aOut, std::string& aErro);
// Writes a new package file (an existing file is replaced). Script texts get Windows line ends.
bool WritePackage(const std::string& aFile, const std::vector<TUpScript>& aScripts, std::string& aErro);
// Reads every row of a package file in execution order.
bool ReadPackage(const std::string& aFile, std::vector<TUpScript>& aOut, std::string& aErro);

// "Ver.180727.1000" -> 1807271000 (characters 5-10 and 12-15); 0 when empty or not a number.
int64_t UpVersionNumber(const std::string& aVersion);
// Every line that holds only the batch separator becomes a blank line (or aReplacement): "go" in
// any letter case (aAnyCase), or only "go" and "GO".
std::string RemoveBatchSeparators(const std::string& aText, bool aAnyCase, const std::string& aReplacement = "");
// The object a function/procedure script defines: of the first 100 characters, line feeds deleted
// and carriage returns made blanks, what stands before the first blank and before any "(".
std::string ScriptObjectName(const std::string& aText);

}  // namespace nv
