// TnvLib: pictures as bytes and as Base64, and the square JPEG re-encoding (QtGui).
#include "foundation/nv_lib.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "foundation/text.h"

#if defined(__SANITIZE_THREAD__)
// QtGui scales and converts large pictures on its own thread pool (QtCore), which hands its work back
// through Qt's internal synchronisation; the thread checker of the test build cannot see into the
// uninstrumented library and reports its allocations as races. Our own code stays checked.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libQt6Gui.so\nrace:libQt6Core.so\n";
}
#endif

namespace nv {

namespace {

bool ReadFileBytes(const std::string& aFile, std::string& aOut) {
  aOut.clear();
  std::ifstream in(aFile, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  aOut = ss.str();
  return !in.bad();
}

}  // namespace

std::string TnvLib::GetImgBytes(const std::string& aImgFile) {
  if (aImgFile.empty()) return std::string();
  std::string bytes;
  if (!ReadFileBytes(aImgFile, bytes)) {
    Log("GetImgBytes出错：无法读取文件" + aImgFile);
    return std::string();
  }
  std::string out;
  out.reserve(bytes.size() * 4);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  return out;
}

bool TnvLib::GetImgFromBytes(const std::string& aData, const std::string& aImgFile) {
  std::string bytes;
  const std::string data = Trim(aData);
  if (!data.empty()) {
    for (const auto& item : SplitString(data, ",")) bytes += static_cast<char>(StrToIntDef(Trim(item), 0) & 0xFF);
  }
  std::ofstream out(aImgFile, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    Log("GetImgFromBytes出错：无法写入文件" + aImgFile);
    return false;
  }
  return true;
}

std::string TnvLib::GetImgBase64(const std::string& aImgFile) {
  std::string bytes;
  if (!ReadFileBytes(aImgFile, bytes)) {
    Log("GetImgBase64出错：无法读取文件" + aImgFile);
    return std::string();
  }
  return ToBase64(bytes);
}

bool TnvLib::IsImageFile(const std::string& aImgFile, std::string& aErro) {
  QImageReader reader(QString::fromStdString(aImgFile));
  if (reader.canRead() && reader.size().isValid()) return true;
  aErro = "不是可识别的图片文件（" + reader.errorString().toStdString() + "）";
  return false;
}

std::string TnvLib::GetImgBase64(const std::string& aImgFile, int aMinSize, int aFileMaxSize) {
  (void)aFileMaxSize;  // has no effect
  QByteArray jpeg;
  {
    QImage source;
    if (!source.load(QString::fromStdString(aImgFile)))
      throw std::runtime_error("压缩出错，无法读取图片文件" + aImgFile);
    int side = std::min(source.width(), source.height());
    if (side < aMinSize) side = aMinSize;
    if (side <= 0) throw std::runtime_error("压缩出错，图片大小无效");
    QImage square(side, side, QImage::Format_RGB32);
    square.fill(Qt::white);  // transparent parts of the source show white
    {
      QPainter painter(&square);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(QRect(0, 0, side, side), source);
    }
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly) || !square.save(&buffer, "JPG", 70) || jpeg.isEmpty())
      throw std::runtime_error("压缩出错，JPEG编码失败");
  }
  try {
    return ToBase64(std::string(jpeg.constData(), static_cast<size_t>(jpeg.size())));
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("编码出错，") + e.what());
  }
}

}  // namespace nv
