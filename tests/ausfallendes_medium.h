// A drive that fails while it is read (tests/ausfallendes_medium.c): the
// folder `quelle` shown read-only at the folder "BACKUP" of the test's own,
// for as long as the object lives, with files whose reads fail with EIO
// (`eio`) and files whose first read ends the driver (`tot`), named by their
// paths below `quelle` ("Harbour/A001/a.mov"); its files are below `ziel()`
// as below `quelle`. `geendet()` tells whether a "tot" file ended the
// driver. The driver is killed if it still runs and the folder unmounted, on
// every way the test ends. Root only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "fuse_treiber.h"

namespace ovrel::test {

class AusfallendesMedium : public FuseTreiber {
 public:
  AusfallendesMedium(const std::filesystem::path& quelle, const std::vector<std::string>& eio,
                     const std::vector<std::string>& tot = {})
      : FuseTreiber(OVREL_AUSFALLENDES_MEDIUM, "BACKUP", {quelle.string()}, dateien(eio, tot)) {}

 private:
  static std::vector<std::string> dateien(const std::vector<std::string>& eio, const std::vector<std::string>& tot) {
    std::vector<std::string> aus;
    for (const auto& p : eio) aus.push_back("eio:/" + p);
    for (const auto& p : tot) aus.push_back("tot:/" + p);
    return aus;
  }
};

}  // namespace ovrel::test
