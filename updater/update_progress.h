// Progress texts of an update, shared by the updater's window and its terminal output.
#pragma once

#include <cstdint>
#include <string>

namespace nv {

// The line under a file's progress bar: "<read>/<total> ", "(需占用磁盘 <size>) " when the file is
// larger than this request, "(<speed>/s) ", "已用时 mm:ss ", "剩余 mm:ss "; each part only when it
// has a value. Times are tick counts in ms.
std::string FileProgressText(int64_t aStart, int64_t aEnd, int64_t aFileSize, int64_t aReadCount, int64_t aTimeStart,
                             int64_t aCurrTime);

// "正在检测版本是否有升级，请稍候<n>%..." for the manifest download; empty before bytes arrived.
std::string CheckingText(int64_t aStart, int64_t aEnd, int64_t aReadCount);

// A text bar of aWidth cells for aPart of aWhole ("[#####     ]"); an empty bar when aWhole <= 0.
std::string TextBar(int64_t aPart, int64_t aWhole, int aWidth);

}  // namespace nv
