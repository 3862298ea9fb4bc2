// NVUpdata: the updater started by the client (see updater/updata_app.h).
#include <string>
#include <vector>

#include "updater/updata_app.h"

int main(int argc, char** argv) {
  return nv::RunUpdata(std::vector<std::string>(argv + 1, argv + argc));
}
