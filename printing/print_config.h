// The printing keys of "NVWMConfig.ini" (section [Print]), each with its default, in one place.
#pragma once

#include <string>
#include <vector>

namespace nv {

struct TPrintConfigKey {
  const char* Section;
  const char* Name;
  const char* Default;
};

// Raw CUPS queues that are sent PDF instead of ESC/POS (a raw queue to a printer that reads PDF
// itself); names separated by ",".
inline constexpr TPrintConfigKey kPrintPdfQueues{"Print", "PdfQueues", ""};
// How often the ticket queue tries a ticket that failed (CUPS down, printer stopped) before it
// gives the ticket up; 0 = until it prints.
inline constexpr TPrintConfigKey kPrintRetryTimes{"Print", "RetryTimes", "20"};
// Seconds between two tries of a failed ticket.
inline constexpr TPrintConfigKey kPrintRetrySeconds{"Print", "RetrySeconds", "15"};

std::string PrintConfigRead(const TPrintConfigKey& aKey);
int PrintConfigInt(const TPrintConfigKey& aKey);
std::vector<std::string> PrintConfigList(const TPrintConfigKey& aKey);

}  // namespace nv
