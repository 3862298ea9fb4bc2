// Connects ticket printing to the client: the Qt application object the report engine needs
// (offscreen when there is no window), the system printers for the login's printer registration,
// the default printer, and the print entry of the order workflow.
#pragma once

#include <string>
#include <vector>

namespace nv {

// Creates the Qt application object when the program has none (offscreen platform). Call on the
// main thread before any ticket is rendered.
void EnsurePrintApplication();

// The queue names of the system (empty when CUPS cannot be reached; the reason is logged).
std::vector<std::string> SystemPrinterNames();

// Installs the printing hooks of the core (GPrintOrderTickets, GDefaultPrinterName and the
// printer list of the login).
void InstallTicketPrinting();

// NVWMClient --print-test KIND WIDTH [--printer NAME | --pdf FILE | --escpos FILE]: prints the
// test order; the exit code (0 printed, 1 failed, 2 bad arguments).
int RunPrintTest(const std::vector<std::string>& aArgs);

}  // namespace nv
