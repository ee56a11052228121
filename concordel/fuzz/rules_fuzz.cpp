// Loads arbitrary bytes as word_info.cfg: Load must answer true or false,
// never crash, and a loaded rule set must then split a text.
#include "rules/lang_rules.h"
#include "split/sent_spliter.h"
#include "utf.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/concordel_rules_fuzz_" + std::to_string(::getpid()) + ".cfg";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  const std::u16string rules_path =
      kestrin::utf::Utf8ToUtf16String(path, kestrin::utf::Mode::kLenient);
  concordel::CRegexCache cache;
  for (int lang_id : {0, 2}) {
    concordel::CSentSpliter spliter(&cache, lang_id, rules_path);
    const std::u16string text = u"Mr. Smith (left. early) \"Stop!\" he said; 3.14 \u3002 end";
    concordel::SegmentList segments;
    spliter.Split(text.c_str(), static_cast<int>(text.size() * 2), segments);
  }
  return 0;
}
