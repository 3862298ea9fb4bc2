// Code 39 bar codes through libzint.
#pragma once

#include <string>
#include <vector>

namespace nv {

// The bars of aData as [start, width] pairs in modules, with the total width in modules (quiet
// zones excluded). False with a message when libzint refuses the data (characters outside
// Code 39, too long); lower-case letters are taken as capitals.
bool Code39Bars(const std::string& aData, std::vector<std::pair<double, double>>& aBars, double& aTotal,
                std::string& aErro);

}  // namespace nv
