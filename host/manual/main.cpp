// orvhtml_manual: writes the manual page and the bash completion made from the option table.
//   orvhtml_manual VERSION MANUAL_FILE COMPLETION_FILE
#include <cstdio>
#include <fstream>

#include "host/manual/manual_page.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: orvhtml_manual VERSION MANUAL_FILE COMPLETION_FILE\n");
    return 2;
  }
  std::ofstream manual(argv[2], std::ios::binary);
  manual << host::ManualPage(argv[1]);
  std::ofstream completion(argv[3], std::ios::binary);
  completion << host::BashCompletion();
  manual.flush();
  completion.flush();
  if (!manual || !completion) {
    std::fprintf(stderr, "orvhtml_manual: cannot write %s or %s\n", argv[2], argv[3]);
    return 1;
  }
  return 0;
}
