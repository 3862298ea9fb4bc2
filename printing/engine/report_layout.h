// Lays a template out with its data sets into pages.
#pragma once

#include <string>
#include <vector>

#include "printing/engine/report_data.h"
#include "printing/engine/report_page.h"
#include "printing/engine/report_template.h"

namespace nv {

// False with a message when an expression does not parse (the template was changed after it
// was loaded) or a data set a band walks is missing. aNow fixes NOW() (0: the current time).
bool LayoutReport(const TReportTemplate& aTemplate, const std::vector<TReportDataSet>& aDataSets,
                  std::vector<TReportPage>& aPages, std::string& aErro, double aNow = 0);

}  // namespace nv
