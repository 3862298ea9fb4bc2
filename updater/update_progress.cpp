/*
 * Builds the progress texts for the updater's window and terminal. The file line gives amounts,
 * disk size, speed, elapsed and remaining time; a percent line covers the manifest check; and a
 * bar is drawn in '#' cells. The functions share no state, and MinSec turns whole seconds into
 * mm:ss for the file line.
 */
#include "updater/update_progress.h"

#include <cmath>
#include <cstdio>

#include "foundation/nv_lib.h"

namespace nv {

namespace {

// Minutes are not wrapped into hours and %.2lld only pads to two digits, so 3725 seconds gives
// "62:05".
std::string MinSec(int64_t aSeconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2lld:%.2lld", static_cast<long long>(aSeconds / 60),
                static_cast<long long>(aSeconds % 60));
  return buf;
}

}  // namespace

std::string FileProgressText(int64_t aStart, int64_t aEnd, int64_t aFileSize, int64_t aReadCount, int64_t aTimeStart,
                             int64_t aCurrTime) {
  const int64_t start = aStart > 0 ? aStart : 0;
  std::string text;
  if (aReadCount > 1024) text += TnvLib::ConvertBytes(start + aReadCount) + "/" + TnvLib::ConvertBytes(aEnd) + " ";
  if (aEnd > aFileSize) text += "(需占用磁盘 " + TnvLib::ConvertBytes(aEnd) + ") ";
  // Ticks are in ms, so elapsed time is whole seconds; under one second the speed stays 0 and the
  // speed and remaining parts are left out.
  const int64_t seconds = (aCurrTime - aTimeStart) / 1000;
  const int64_t speed = seconds > 0 ? aReadCount / seconds : 0;
  if (speed > 0) text += "(" + TnvLib::ConvertBytes(speed) + "/s) ";
  if (seconds >= 1) text += "已用时 " + MinSec(seconds) + " ";
  if (speed > 0) {
    // Remaining time is the bytes still missing from this request at the current speed: start 0,
    // end 10 MB, 4 MB read at 1 MB/s gives "00:06".
    const int64_t left = aEnd - start - aReadCount;
    text += "剩余 " + MinSec(left > 0 ? left / speed : 0) + " ";
  }
  return text;
}

std::string CheckingText(int64_t aStart, int64_t aEnd, int64_t aReadCount) {
  if (aReadCount <= 0 || aEnd <= 0) return std::string();
  const int64_t start = aStart > 0 ? aStart : 0;
  const long percent = std::lround(100.0 * static_cast<double>(start + aReadCount) / static_cast<double>(aEnd));
  return "正在检测版本是否有升级，请稍候" + std::to_string(percent) + "%...";
}

std::string TextBar(int64_t aPart, int64_t aWhole, int aWidth) {
  if (aWidth < 1) aWidth = 1;
  int64_t filled = 0;
  if (aWhole > 0) {
    const int64_t part = aPart < 0 ? 0 : (aPart > aWhole ? aWhole : aPart);
    // The clamped part is scaled to cells, rounding down: 3 of 10 at width 8 gives 2 filled cells.
    filled = part * aWidth / aWhole;
  }
  return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(aWidth - filled), ' ') +
         "]";
}

}  // namespace nv
