// TNVUpdateXML: fetches the manifest "Updata.xml" of the update folder into the updater's temp
// folder, reads it and fills the shared lists: the files whose local copy is missing or older than
// the manifest's time, the slide pictures, and the programs to end before and start after the
// update. The manifest may be GBK or UTF-8 text. When a public key is configured, the manifest must
// carry a valid Ed25519 signature ("Updata.xml.sig") or nothing of it is used.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "updater/sync_obj.h"

namespace nv {

using TOnChecking = std::function<void(int64_t aStart, int64_t aEnd, int64_t aFileSize, int64_t aReadCount,
                                       int64_t aTimeStart, int64_t aCurrTime, bool& Abort)>;

// The manifest's bytes as UTF-8 text: a byte-order mark decides, then the declared encoding (GBK,
// GB2312, GB18030 are read as GB18030), then whether the bytes are valid UTF-8 (else GBK).
bool ManifestTextToUtf8(const std::string& aBytes, std::string& aText, std::string& aErro);

// Checks a detached Ed25519 signature (64 raw bytes, or their Base64 text) of aData with the public
// key in the PEM file aPubKeyFile.
bool VerifyManifestSignature(const std::string& aData, const std::string& aSignature, const std::string& aPubKeyFile,
                             std::string& aErro);

class TNVUpdateXML {
 public:
  explicit TNVUpdateXML(TSyncObj& aSync);

  // Fetches and reads the manifest of the update folder aHost. True when the manifest was fetched
  // and its file list read; the lists are then filled. False with the reason in aErro.
  bool GetXML(const std::string& aHost, std::string& aErro);

  int ReadTimeout = 10000;   // ms, for connecting and reading
  int StallTimeout = 60000;  // ms a transfer may stall
  std::string TargetDir;     // the program folder to compare with; empty: the updater's own folder
  TOnChecking OnChecking;    // progress of the manifest download
  std::string PubKeyFile;    // PEM file of the signing key; empty: the manifest is not signed

  const std::string& XMLUrl() const { return FXMLUrl; }
  const std::string& XMLFile() const { return FXMLFile; }
  void SetXMLFile(const std::string& aFile) { FXMLFile = aFile; }

  // Reads the local copy of the manifest into the lists (the caller holds the FileList lock).
  bool LoadManifest(std::string& aErro);

 private:
  bool DownloadManifest(std::string& aErro);
  bool CheckSignature(std::string& aErro);

  TSyncObj& FSync;
  std::string FXMLUrl;
  std::string FXMLFile;
  std::string FTargetDir;
  bool FIsExistsDataTransServer = false;
};

}  // namespace nv
