// A component for the setup tests: registering it writes the file named by $NV_TEST_COMPONENT_MARK.
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int DllRegisterServer() {
  const char* mark = std::getenv("NV_TEST_COMPONENT_MARK");
  if (!mark) return 1;
  FILE* f = std::fopen(mark, "w");
  if (!f) return 2;
  std::fputs("registered\n", f);
  std::fclose(f);
  return 0;
}
