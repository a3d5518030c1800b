/*
 * Helpers that fix how card files are chosen, ordered and named: which entries are copied, a
 * byte-wise path order, which top-level files the card flow writes itself, and two "/"-joined
 * forms of relative paths.
 */
#include "offload/kartenlauf.h"

#include <algorithm>
#include <cstring>

#include "base/utf8.h"
#include "base/xml_zeichen.h"
#include "offload/pruefsumme.h"

namespace ovrel {

namespace fs = std::filesystem;

bool ist_kartendatei(fs::file_type art) { return art == fs::file_type::regular; }

// A prefix sorts first and separators never take part: "a/b" comes before "a-b", since "a" is a
// prefix of "a-b".
bool pfad_kleiner(const fs::path& a, const fs::path& b) {
  auto ia = a.begin(), ib = b.begin();
  for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
    int c = ia->native().compare(ib->native());
    if (c != 0) return c < 0;
  }
  return ia == a.end() && ib != b.end();
}

bool ist_kartenbeigabe(const fs::path& relativ, const std::string& ordnername) {
  auto it = relativ.begin();
  // Only a single-component name can match; nothing inside a subfolder ever does.
  if (it == relativ.end() || std::next(it) != relativ.end()) return false;
  const std::string& name = relativ.native();
  if (name == ordnername + " certificate.html") return true;
  for (Pruefsumme p : alle_pruefsummen)
    if (name == ordnername + "." + std::string(pruefsumme_name(p))) return true;
  return false;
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

std::string bytes_pfad(const fs::path& relativ) {
  std::string text;
  for (const auto& teil : relativ) {
    if (teil.empty()) continue;
    if (!text.empty()) text += '/';
    text += teil.native();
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

