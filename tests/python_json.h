// The external check of written stores: python3's json module reads each text
// and writes it again; the two must be equal byte for byte.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell.h"
#include "temp_ordner.h"

namespace ovrel::test {

// What python3 writes for the data of each text: json.dumps(json.loads(text),
// indent=2, ensure_ascii=False), or compact with separators (",", ":"). One
// python3 run for all texts; an empty result means python3 could not read it.
inline std::vector<std::string> python_json(const std::vector<std::string>& texte, bool huebsch) {
  TempOrdner ordner;
  std::string form = huebsch ? "indent=2" : "separators=(',', ':')";
  auto skript = ordner.datei("neu.py",
                             "import json, sys\n"
                             "for ein in sys.argv[1:]:\n"
                             "    d = json.load(open(ein, encoding='utf-8'))\n"
                             "    open(ein + '.aus', 'w', encoding='utf-8').write(json.dumps(d, " + form +
                                 ", ensure_ascii=False))\n");
  std::string befehl = "python3 " + shell_wort(skript);
  for (std::size_t i = 0; i < texte.size(); ++i)
    befehl += " " + shell_wort(ordner.datei(std::to_string(i) + ".json", texte[i]));
  std::vector<std::string> aus(texte.size());
  if (std::system(befehl.c_str()) != 0) return aus;
  for (std::size_t i = 0; i < texte.size(); ++i) aus[i] = lesen(ordner / (std::to_string(i) + ".json.aus"));
  return aus;
}

inline std::string python_json(const std::string& text, bool huebsch) {
  return python_json(std::vector<std::string>{text}, huebsch)[0];
}

}  // namespace ovrel::test
