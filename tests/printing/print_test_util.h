// What the print tests share: the private cupsd's sinks, the Qt application, tools run on files.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/text.h"
#include "platform/atomic_file.h"
#include "printing/print_module.h"

namespace nv::test {

namespace fs = std::filesystem;

// The folder of the private cupsd that CTest starts (cupsd_fixture.sh); empty in programs that
// need no print service.
inline std::string CupsDir() {
#ifdef NV_PRINT_CUPS_DIR
  return NV_PRINT_CUPS_DIR;
#else
  return "";
#endif
}

// The Qt application of the report engine, and libcups pointed at the private cupsd.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    EnsurePrintApplication();
    if (!CupsDir().empty()) setenv("CUPS_SERVER", (CupsDir() + "/cups.sock").c_str(), 1);
  }
};

// The jobs a sink ("raw" or "pdf") has received so far, oldest first.
inline std::vector<std::string> SinkFiles(const std::string& aQueue) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(CupsDir() + "/sink-" + aQueue, ec))
    if (e.path().filename().string()[0] != '.') out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Waits until the sink has aCount jobs more than aBefore; gives the new ones. Waits a little
// longer afterwards so that a job too many would show.
inline std::vector<std::string> WaitSink(const std::string& aQueue, size_t aBefore, size_t aCount,
                                         std::chrono::seconds aLimit = std::chrono::seconds(60)) {
  const auto until = std::chrono::steady_clock::now() + aLimit;
  std::vector<std::string> files = SinkFiles(aQueue);
  while (files.size() < aBefore + aCount && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    files = SinkFiles(aQueue);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  files = SinkFiles(aQueue);
  return std::vector<std::string>(files.begin() + static_cast<long>(std::min(aBefore, files.size())), files.end());
}

// Output of a command (stderr dropped).
inline std::string RunTool(const std::string& aCommand) {
  std::string out;
  FILE* p = popen((aCommand + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// A text in the form the checks compare: without white space. The characters themselves are
// compared as they are: a PDF whose text layer reads an ideograph as the radical of the same shape
// (小 as ⼩) is wrong, and a compatibility normalisation here would hide it.
inline std::string Comparable(const std::string& aText) {
  QString s = QString::fromUtf8(aText.data(), static_cast<qsizetype>(aText.size()));
  s.remove(QChar(' ')).remove(QChar('\n')).remove(QChar('\f')).remove(QChar('\t'));
  return s.toStdString();
}

// The text of a PDF as pdftotext reads it, comparable.
inline std::string PdfText(const std::string& aPdf) {
  return Comparable(RunTool("pdftotext -layout '" + aPdf + "' -"));
}

// aTokens appear in aText in this order; the first one missing is reported.
inline ::testing::AssertionResult InOrder(const std::string& aText, const std::vector<std::string>& aTokens) {
  size_t pos = 0;
  for (const auto& token : aTokens) {
    const std::string t = Comparable(token);
    const size_t at = aText.find(t, pos);
    if (at == std::string::npos)
      return ::testing::AssertionFailure() << "“" << t << "” missing after offset " << pos << " in: " << aText;
    pos = at + t.size();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace nv::test
