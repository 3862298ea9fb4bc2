// File work of the updater: manifest paths confined to the program folder, and files written the
// safe way (a temp name beside the target, flushed, renamed over it), keeping run bits and owner.
#pragma once

#include <sys/types.h>

#include <string>

namespace nv {

// The relative path of a manifest path: ".\" prefixes dropped, "\" turned into "/", "." parts
// dropped. False with a reason when it is empty, absolute (also "C:\..." and "\\host\..."), or
// holds a ".." part.
bool ManifestRelPath(const std::string& aManifestPath, std::string& aRel, std::string& aErro);

// aRoot + the relative path of aManifestPath, refused (false, aErro) when the path is not a valid
// relative one or leads out of aRoot through a link. aRoot ends with "/".
bool ResolveInside(const std::string& aRoot, const std::string& aManifestPath, std::string& aOut, std::string& aErro);

// Whether aPath lies inside aRoot once every link is followed.
bool IsInside(const std::string& aRoot, const std::string& aPath);

// Mode bits and owner a written file gets.
struct TFileMeta {
  mode_t Mode = 0644;
  bool HasOwner = false;
  uid_t Uid = 0;
  gid_t Gid = 0;
};

// The mode and owner of an existing file; false when it does not exist.
bool StatMeta(const std::string& aPath, TFileMeta& aMeta);
// What a file that replaces aTarget gets: the target's own mode and owner when it exists; a new
// file gets run bits when aContent is a program (ELF or "#!" script) and the owner of its folder.
TFileMeta MetaForTarget(const std::string& aTarget, const std::string& aContent);

// Writes a copy of aSrc to aDst: a temp file beside aDst gets the bytes, aMeta's mode (and owner
// when running as root) and aSrc's last-write time, is flushed and renamed over aDst, and the
// folder is flushed. A running program's file is thus never written in place; readers see the old
// or the new file, never a mix. False with a message when any step fails (aDst is then unchanged).
bool CopyFileAtomic(const std::string& aSrc, const std::string& aDst, const TFileMeta& aMeta, std::string& aErro);

// Whether the file is a program file: ELF or a "#!" script, or a name ending in ".exe".
bool IsProgramContent(const std::string& aPath);

}  // namespace nv
