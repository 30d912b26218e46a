// The JSON reader through the file loader: any bytes must either parse or
// raise one of the JSON library's exceptions (parse error, number out of
// range); whatever parses must write back as JSON that parses again.

#include "qblib2/Misc/DumpJSON.h"
#include "qblib2/Misc/ParseJSON.h"
#include "qblib2/Types/QBAnyVar.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string &inputPath() {
  static const std::string path = [] {
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_json_" + std::to_string(getpid()) +
           ".json";
  }();
  return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &path = inputPath();
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f)
    std::abort();
  if (size && std::fwrite(data, 1, size, f) != size)
    std::abort();
  std::fclose(f);

  CQBAnyVar v;
  try {
    v = LoadJSON(TQBString<char>(path));
  } catch (const nlohmann::json::exception &) {
    std::remove(path.c_str());
    return 0;
  }
  std::remove(path.c_str());
  const TQBString<char> text = DumpJSONA(v, true);
  try {
    ParseJSON(text);
  } catch (const nlohmann::json::exception &e) {
    std::fprintf(stderr, "written JSON does not parse: %s\n%s\n", e.what(), text.c_str());
    std::abort();
  }
  return 0;
}
