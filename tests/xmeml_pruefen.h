// Checks of an xmeml file that editing programs rely on: well-formed for
// xmllint, unique ids, a file element written in full before any reference
// to it, and path URLs that lead to existing files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <pugixml.hpp>

#include "platform/prozess.h"

namespace ovrel::test {

// The path of a "file://localhost/…" URL with its %XX bytes decoded.
inline std::filesystem::path url_pfad(std::string url) {
  const std::string vorne = "file://localhost";
  EXPECT_TRUE(url.starts_with(vorne)) << url;
  url.erase(0, vorne.size());
  std::string pfad;
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] == '%' && i + 2 < url.size()) {
      pfad += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      pfad += url[i];
    }
  }
  return pfad;
}

// Parses the file after checking it with xmllint; fails the test on any fault.
inline void xmeml_pruefen(const std::filesystem::path& datei, pugi::xml_document& dok) {
  auto lint = prozess_ausfuehren({"xmllint", {"--noout", datei.string()}});
  ASSERT_TRUE(lint.has_value()) << lint.error();
  ASSERT_EQ(lint->exit_code, 0) << lint->fehlerausgabe;
  ASSERT_TRUE(dok.load_file(datei.c_str()));
  ASSERT_STREQ(dok.document_element().name(), "xmeml");
  ASSERT_STREQ(dok.document_element().attribute("version").value(), "4");

  std::set<std::string> ids, volle_dateien;
  for (auto knoten : dok.select_nodes("//*[@id]")) {
    auto e = knoten.node();
    std::string id = e.attribute("id").value();
    bool voll = e.first_child();
    if (std::string(e.name()) == "file") {
      if (voll) {
        EXPECT_TRUE(volle_dateien.insert(id).second) << "file " << id << " written twice";
        auto url = e.child("pathurl").text().get();
        EXPECT_TRUE(std::filesystem::exists(url_pfad(url))) << url;
      } else {
        EXPECT_TRUE(volle_dateien.contains(id)) << "reference to " << id << " before its element";
      }
      continue;
    }
    EXPECT_TRUE(ids.insert(id).second) << "id " << id << " twice";
  }
  for (auto& id : volle_dateien) EXPECT_FALSE(ids.contains(id)) << id;
}

}  // namespace ovrel::test
