#pragma once
// What the fuzz targets share: a private working directory for each process
// (readers that take file names get their input there) and inputs cut into
// several files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// The process's private directory (made at first use, removed at exit) as
// the current one while an input runs: relative names of the targets land
// there. The engine's own paths are relative to the directory it started in,
// so the old one comes back at the end of each input.
class InPrivateDirectory {
  public:
    InPrivateDirectory();
    ~InPrivateDirectory();
    InPrivateDirectory(const InPrivateDirectory&) = delete;
    InPrivateDirectory& operator=(const InPrivateDirectory&) = delete;

  private:
    std::string previous;
};

void WriteFile(const char* name, const uint8_t* data, size_t size);
void WriteFile(const char* name, const std::string& text);

// The parts of the input between separator lines ("\n--8<--\n"): a script
// and its include files, a source and its index.
std::vector<std::string> SplitInput(const uint8_t* data, size_t size);

// Stops the run with a message: an invariant of a reader does not hold.
[[noreturn]] void Fail(const char* what);

} // namespace fuzz
