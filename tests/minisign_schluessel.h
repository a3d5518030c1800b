// A minisign key pair made at test time with the real minisign tool, to sign
// test packages. The secret key lives in the test's temporary folder only.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "base/base64.h"
#include "platform/prozess.h"
#include "temp_ordner.h"

namespace ovrel::test {

class MinisignSchluessel {
 public:
  MinisignSchluessel() {
    laufen({"-G", "-W", "-p", (ordner_ / "key.pub").string(), "-s", (ordner_ / "key.sec").string()});
  }

  // The public key file's text.
  std::string oeffentlich() const { return lesen(ordner_ / "key.pub"); }
  // The public key as the updater's settings hold it.
  std::string oeffentlich_base64() const { return ovrel::base64(oeffentlich()); }

  // The text of the signature file for `daten`: prehashed, or the legacy form.
  std::string signieren(std::string_view daten, bool legacy = false,
                        const std::string& vertraut = "timestamp:1 file:ovrel") const {
    auto datei = ordner_.datei("paket", daten);
    std::vector<std::string> argumente{"-S", "-s", (ordner_ / "key.sec").string(), "-m", datei.string(),
                                       "-x", (ordner_ / "paket.sig").string(), "-t", vertraut};
    if (legacy) argumente.push_back("-l");
    laufen(argumente);
    return lesen(ordner_ / "paket.sig");
  }

 private:
  static void laufen(std::vector<std::string> argumente) {
    auto r = prozess_ausfuehren({"minisign", std::move(argumente)});
    if (!r || r->exit_code != 0) std::abort();
  }

  TempOrdner ordner_;
};

}  // namespace ovrel::test
