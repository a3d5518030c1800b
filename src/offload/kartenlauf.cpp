#include "offload/kartenlauf.h"

#include <algorithm>
#include <cstring>

#include "base/utf8.h"
#include "base/xml_zeichen.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

bool wird_ausgelassen(const fs::path& name, bool direkt_im_ordner) {
  const std::string& text = name.native();
  if (text.empty()) return false;
  if (text.front() == '.' || ist_systemeintrag(text)) return true;
  return direkt_im_ordner && text == "ascmhl";
}

}  // namespace

DateiLauf::DateiLauf(fs::path ordner, bool still) : ordner_(std::move(ordner)), still_(still) {}

std::variant<Laufeintrag, Lauffehler, Laufende> DateiLauf::dateien_laufen() {
  if (ende_) return Laufende{};
  std::error_code ec;
  if (erster_) {
    erster_ = false;
    auto status = fs::symlink_status(ordner_, ec);
    if (wird_ausgelassen(eigener_name(ordner_), false) || !fs::is_directory(status)) {
      ende_ = true;
      if (ec) return Lauffehler{ordner_, ec};
      if (wird_ausgelassen(eigener_name(ordner_), false)) return Laufende{};
      return Laufeintrag{ordner_, status};
    }
    it_ = fs::recursive_directory_iterator(
        ordner_, still_ ? fs::directory_options::skip_permission_denied : fs::directory_options::none,
        ec);
    if (ec) {
      ende_ = true;
      return Lauffehler{ordner_, ec};
    }
    return Laufeintrag{ordner_, status};
  }
  for (bool weiter = weiter_;; weiter = true) {
    if (weiter) {
      fs::path vorher = it_->path();
      bool war_ordner = it_->is_directory(ec) && !it_->is_symlink(ec);
      it_.increment(ec);
      if (ec) {
        ende_ = true;
        return Lauffehler{war_ordner ? vorher : vorher.parent_path(), ec};
      }
    }
    if (it_ == fs::recursive_directory_iterator()) {
      ende_ = true;
      return Laufende{};
    }
    const auto& eintrag = *it_;
    auto status = eintrag.symlink_status(ec);
    if (ec) {
      ende_ = true;
      return Lauffehler{eintrag.path(), ec};
    }
    if (wird_ausgelassen(eintrag.path().filename(), it_.depth() == 0)) {
      if (fs::is_directory(status)) it_.disable_recursion_pending();
      continue;
    }
    // Advance on the next call, so a failure entering this folder names it.
    weiter_ = true;
    return Laufeintrag{eintrag.path(), status};
  }
}

bool ist_kartendatei(const fs::file_status& status) { return fs::is_regular_file(status); }

bool pfad_kleiner(const fs::path& a, const fs::path& b) {
  auto ia = a.begin(), ib = b.begin();
  for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
    int c = ia->native().compare(ib->native());
    if (c != 0) return c < 0;
  }
  return ia == a.end() && ib != b.end();
}

std::vector<fs::path> dateien_sammeln(const fs::path& ordner) {
  std::vector<fs::path> dateien;
  DateiLauf lauf(ordner, true);
  for (;;) {
    auto schritt = lauf.dateien_laufen();
    if (std::holds_alternative<Laufende>(schritt)) break;
    if (auto* e = std::get_if<Laufeintrag>(&schritt); e && ist_kartendatei(e->status))
      dateien.push_back(e->pfad);
  }
  std::sort(dateien.begin(), dateien.end(), pfad_kleiner);
  return dateien;
}

std::string mhl_pfad(const fs::path& relativ) {
  std::string text;
  for (const auto& teil : relativ) {
    if (teil.empty()) continue;
    if (!text.empty()) text += '/';
    text += utf8_ersetzt(teil.native());
  }
  return text;
}

fs::path eigener_name(const fs::path& ordner) {
  fs::path p = ordner;
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p.filename();
}

bool ist_systemeintrag(std::string_view name) {
  return gleich_ohne_ascii_gross(name, "$recycle.bin") || gleich_ohne_ascii_gross(name, "system volume information");
}

}  // namespace ovrel

