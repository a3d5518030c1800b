// The walk every part of the program sees a card or card folder through:
// the same entries left out (hidden names, system folders, the top-level
// "ascmhl"), the same order, and the same "/" text form of relative paths.
//
// Pure functions; safe from any thread. The walk itself is offload/dateilauf.h.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ovrel {

// Files that are copied and compared: regular files only. Folders, links,
// FIFOs, sockets and device nodes are never opened.
bool ist_kartendatei(std::filesystem::file_type art);

// Orders relative or absolute paths component by component, each by its bytes.
bool pfad_kleiner(const std::filesystem::path& a, const std::filesystem::path& b);

// A folder's own name: its last component, trailing separators ignored;
// empty for a root.
std::filesystem::path eigener_name(const std::filesystem::path& ordner);

// True for "$recycle.bin" and "system volume information", ASCII case ignored.
bool ist_systemeintrag(std::string_view name);

// The components of a relative path as text joined with "/"; bytes that are
// not UTF-8 become U+FFFD.
std::string mhl_pfad(const std::filesystem::path& relativ);

// The components of a relative path as their own bytes joined with "/".
std::string bytes_pfad(const std::filesystem::path& relativ);

// True for what the card flow writes beside a card's files at the top of the
// card folder named `ordnername`: "{folder} certificate.html" and the
// checksum lists "{folder}.{algorithm}". `relativ` is relative to the folder.
bool ist_kartenbeigabe(const std::filesystem::path& relativ, const std::string& ordnername);

}  // namespace ovrel
