// Stand-ins until the volume module lands; removed at the merge.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <glib.h>
namespace ovrel {
inline bool utf8_text(std::string_view t) { return g_utf8_validate(t.data(), (gssize)t.size(), nullptr); }
// Lower-cases ASCII only, so "$RECYCLE.BIN" matches but the rest of the name must be exact.
inline bool ist_systemeintrag(std::string_view n) {
  std::string l(n);
  for (char& c : l) if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return l == "$recycle.bin" || l == "system volume information";
}
inline bool ist_clip_datei(const std::filesystem::path& p) {
  std::string n = p.filename().string();
  auto d = n.rfind('.');
  // A name whose only dot is its first character, like ".mp4", has no extension and is not a clip.
  if (d == std::string::npos || d == 0) return false;
  std::string e = n.substr(d + 1);
  for (char& c : e) if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  // The extension was lowered for ASCII first, so "CLIP.MXF" matches.
  for (const char* x : {"mp4","mov","mxf","crm","cr3","lrv","r3d","ari","arx","rmf","nev","dng","insv","braw","cine"}) if (e == x) return true;
  return false;
}
}  // namespace ovrel
