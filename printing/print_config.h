// The printing keys of "NVWMConfig.ini" (section [Print]; entries of the settings table,
// foundation/settings.h).
#pragma once

#include <string>
#include <vector>

#include "foundation/settings.h"

namespace nv {

// Raw CUPS queues that are sent PDF instead of ESC/POS (a raw queue to a printer that reads PDF
// itself); names separated by ",".
inline constexpr const TSetting& kPrintPdfQueues = setting::PrintPdfQueues;
// How often the ticket queue tries a ticket that failed (CUPS down, printer stopped) before it
// gives the ticket up; 0 = until it prints.
inline constexpr const TSetting& kPrintRetryTimes = setting::PrintRetryTimes;
// Seconds between two tries of a failed ticket.
inline constexpr const TSetting& kPrintRetrySeconds = setting::PrintRetrySeconds;

std::string PrintConfigRead(const TSetting& aKey);
int PrintConfigInt(const TSetting& aKey);
std::vector<std::string> PrintConfigList(const TSetting& aKey);

}  // namespace nv
