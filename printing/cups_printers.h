// The system's printers through CUPS (libcups): the queue list and the default queue, job
// submission (PDF with its paper size for a queue with a driver, the printer's own bytes for a raw
// queue), and the job list a replay looks in before printing a ticket again. The server is the
// one libcups is set up for: $CUPS_SERVER, client.conf, or the local cupsd.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

typedef struct _http_s http_t;
typedef struct _ipp_s ipp_t;

namespace nv {

struct TSystemPrinter {
  std::string Name;
  bool IsDefault = false;
  // A raw queue (no driver): it passes our bytes to the printer as they are, so it gets ESC/POS.
  bool IsRaw = false;
  std::string MakeModel;
  std::string Info;
};

struct TCupsJob {
  int Id = 0;
  std::string Title;
  std::string Printer;
  int State = 0;  // IPP job state: 3 pending, 4 held, 5 processing, 6 stopped, 7 canceled, 8 aborted, 9 completed
  // Canceled or aborted: the job did not print (or not completely), a new one may replace it.
  bool Failed() const { return State == 7 || State == 8; }
};

class TCupsClient {
 public:
  static constexpr const char* kFormatPdf = "application/pdf";
  static constexpr const char* kFormatRaw = "application/vnd.cups-raw";
  using TOptions = std::vector<std::pair<std::string, std::string>>;

  TCupsClient() = default;
  ~TCupsClient();
  TCupsClient(const TCupsClient&) = delete;
  TCupsClient& operator=(const TCupsClient&) = delete;

  // The queues, default first marked. False with a clear message when CUPS cannot be reached.
  bool GetPrinters(std::vector<TSystemPrinter>& aList, std::string& aErro);
  // The default queue ($LPDEST, $PRINTER, else the server's default); empty when there is none.
  bool GetDefault(std::string& aName, std::string& aErro);
  // One job: the document is sent in one request. aJobId is the server's job number.
  bool Submit(const std::string& aPrinter, const std::string& aTitle, const std::string& aFormat,
              const std::string& aData, const TOptions& aOptions, int& aJobId, std::string& aErro);
  // The jobs of a queue (aPrinter empty: of all queues), finished ones included when aAll, each
  // with its title.
  bool GetJobs(const std::string& aPrinter, bool aAll, std::vector<TCupsJob>& aJobs, std::string& aErro);

  // The server in use, for messages.
  static std::string ServerName();

 private:
  http_t* Conn(std::string& aErro);
  void Drop();
  bool RequestFailed(ipp_t* aResp, const char* aWhat, bool& aNone, std::string& aErro);
  // The title of one job (cupsd reads a finished job's from disk); empty when the job is gone.
  bool JobTitle(http_t* aHttp, int aJobId, std::string& aTitle, std::string& aErro);

  http_t* FHttp = nullptr;
  std::map<int, std::string> FTitles;  // job id -> title, as far as asked for on this connection
  std::chrono::steady_clock::time_point FLastUse;
};

}  // namespace nv
