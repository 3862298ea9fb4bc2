// File work of the updater: manifest paths confined to the program folder, files reached without
// following links (the updater runs as root in a folder its shop's user owns: a link planted in
// temp/ or Backup/ must never carry a write, a rename or a delete out of that folder), and files
// written the safe way (a temp name beside the target, flushed, renamed over it), keeping run bits
// and owner.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace nv {

// The relative path of a manifest path: ".\" prefixes dropped, "\" turned into "/", "." parts
// dropped. False with a reason when it is empty, absolute (also "C:\..." and "\\host\..."), holds
// a ".." part or a control character (a line break would forge log lines).
bool ManifestRelPath(const std::string& aManifestPath, std::string& aRel, std::string& aErro);

// aRoot + the relative path of aManifestPath, refused (false, aErro) when the path is not a valid
// relative one or leads out of aRoot through a link. aRoot ends with "/".
bool ResolveInside(const std::string& aRoot, const std::string& aManifestPath, std::string& aOut, std::string& aErro);

// Whether aPath lies inside aRoot once every link is followed.
bool IsInside(const std::string& aRoot, const std::string& aPath);

// A text with its control characters shown as "\xNN", for messages about outside input.
std::string PrintableText(const std::string& aText);

// How the folders of a path below a root are reached.
enum class TLinks {
  Refuse,      // no part below the root may be a link (the updater's own folders temp/ and Backup/)
  InsideRoot,  // links are resolved first and must stay inside the real root (program files)
};

// A file reached through a descriptor of its folder: the folder was opened part by part below a
// root with O_NOFOLLOW, so every operation on the file works on that folder, whatever links appear
// later; the file itself is never followed when it is a link.
class TPlace {
 public:
  TPlace() = default;
  ~TPlace();
  TPlace(TPlace&& aOther) noexcept;
  TPlace& operator=(TPlace&& aOther) noexcept;
  TPlace(const TPlace&) = delete;
  TPlace& operator=(const TPlace&) = delete;

  bool Valid() const { return FDir >= 0; }
  int Dir() const { return FDir; }
  const std::string& Name() const { return FName; }
  const std::string& Path() const { return FPath; }  // for messages
  // Another file of the same folder.
  TPlace Sibling(const std::string& aName) const;

  // The entry itself (a link is not followed); false when there is none.
  bool Stat(struct stat& aStat) const;
  bool Exists() const;
  // Removes the entry (a link itself, never its target); true when it is gone.
  bool Remove() const;
  // A regular file opened for reading; -1 (aErro) for a link, a device, a pipe or a missing file.
  int OpenRead(std::string& aErro) const;
  // A regular file of one name only, opened for writing and created (aMode) when missing. Anything
  // else found under the name (a link, a pipe, a file with a second hard link) is removed first.
  int OpenWrite(mode_t aMode, std::string& aErro) const;
  // Renames this entry over aTo (which may be in another folder of the same file system).
  bool RenameTo(const TPlace& aTo) const;
  // Sets the last-write (and access) time of the entry, a link not followed.
  bool SetTime(int64_t aUnixTime) const;

 private:
  friend bool OpenPlace(const std::string&, const std::string&, TLinks, bool, TPlace&, std::string&);
  int FDir = -1;
  bool FFollowLeaf = false;  // InsideRoot: reading may follow the file itself (checked to stay inside)
  std::string FName;
  std::string FPath;
};

// The place of the file aPath below the folder aRoot (aRoot itself is trusted as it is; a path
// outside it is refused). Missing folders on the way are created (0755) when aCreate.
bool OpenPlace(const std::string& aRoot, const std::string& aPath, TLinks aLinks, bool aCreate, TPlace& aOut,
               std::string& aErro);

// The whole content of a regular file at its place; false for a link, a pipe or a missing file.
bool ReadPlace(const TPlace& aPlace, std::string& aData);
// The place of aPath in the updater's own folders: below aProgramDir when it lies there (no link
// followed on the way), else below its own folder.
bool OpenOwnPlace(const std::string& aProgramDir, const std::string& aPath, bool aCreate, TPlace& aOut,
                  std::string& aErro);

// MD5 of a file reached through its place (32 lower-case hex digits), empty when it cannot be read.
std::string PlaceMD5(const TPlace& aPlace);
// The size of a regular file at its place; -1 when there is none.
int64_t PlaceSize(const TPlace& aPlace);

// Mode bits and owner a written file gets.
struct TFileMeta {
  mode_t Mode = 0644;
  bool HasOwner = false;
  uid_t Uid = 0;
  gid_t Gid = 0;
};

// The mode and owner of an existing file; false when it does not exist.
bool StatMeta(const std::string& aPath, TFileMeta& aMeta);
// The same for a regular file at its place (a link is not followed).
bool PlaceMeta(const TPlace& aPlace, TFileMeta& aMeta);
// What a file that replaces aTarget gets: the target's own mode and owner when it exists; a new
// file gets run bits when aContent is a program (ELF or "#!" script) and the owner of its folder.
TFileMeta MetaForTarget(const std::string& aTarget, const std::string& aContent);

// Writes a copy of aSrc to aDst: a temp file beside aDst gets the bytes, aMeta's mode (and owner
// when running as root) and aSrc's last-write time, is flushed and renamed over aDst, and the
// folder is flushed. A running program's file is thus never written in place; readers see the old
// or the new file, never a mix. False with a message when any step fails (aDst is then unchanged).
// Neither file is followed when it is a link.
bool CopyFileAtomic(const TPlace& aSrc, const TPlace& aDst, const TFileMeta& aMeta, std::string& aErro);
// The same for two paths, each reached through its own folder.
bool CopyFileAtomic(const std::string& aSrc, const std::string& aDst, const TFileMeta& aMeta, std::string& aErro);

// Whether the file is a program file: ELF or a "#!" script, or a name ending in ".exe".
bool IsProgramContent(const std::string& aPath);

}  // namespace nv
