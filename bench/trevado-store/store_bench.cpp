// Trevado store figures: import, flush and load times and file sizes for a
// term-pair file; texts per second of datrie_dict_get_terms; exact and
// prefix lookups per second. Writes the dictionary's keys, the paragraphs and
// the terms found to the work directory for the Aho-Corasick peer (./run).
//
//   trevado_store_bench <pairs.txt> <text.txt> <work dir>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "trevado.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs body(i) for i = 0, 1, 2 ... until at least min_seconds have passed;
// returns calls per second.
template <typename Body>
double rate(double min_seconds, std::size_t batch, Body&& body) {
  const auto start = Clock::now();
  std::size_t calls = 0;
  do {
    for (std::size_t i = 0; i < batch; ++i) body(calls++);
  } while (seconds_since(start) < min_seconds);
  return static_cast<double>(calls) / seconds_since(start);
}

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// As rate, in processor time of the process.
template <typename Body>
double cpu_rate(double min_seconds, std::size_t batch, Body&& body) {
  const double start = cpu_seconds();
  std::size_t calls = 0;
  do {
    for (std::size_t i = 0; i < batch; ++i) body(calls++);
  } while (cpu_seconds() - start < min_seconds);
  return static_cast<double>(calls) / (cpu_seconds() - start);
}

// Paragraphs of the text (blank-line separated), each on one line.
std::vector<std::string> paragraphs(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  std::string line, current;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else {
      current += (current.empty() ? "" : " ") + line;
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

std::vector<std::string> dumped_keys(const std::string& listing) {
  std::ifstream in(listing);
  std::vector<std::string> keys;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t at = line.find("\tterm:");
    if (at != std::string::npos) keys.push_back(line.substr(at + 6));
  }
  return keys;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <pairs.txt> <text.txt> <work dir>\n", argv[0]);
    return 2;
  }
  const std::string pairs = argv[1], text = argv[2], work = argv[3];
  const std::string dir = work + "/dict";
  fs::remove_all(dir);
  fs::create_directories(work);

  // Import, flush, load. Import messages for failed sides go to stdout.
  datrie_dict_t dict = datrie_dict_create(1 << 30, dir.c_str());
  auto start = Clock::now();
  if (datrie_dict_import(dict, pairs.c_str()) != 0) return 1;
  const double import_s = seconds_since(start);
  start = Clock::now();
  datrie_dict_flush(dict);
  const double flush_s = seconds_since(start);
  datrie_dict_delete(dict);

  dict = datrie_dict_create(1 << 30, dir.c_str());
  start = Clock::now();
  if (datrie_dict_load(dict) != 0) return 1;
  const double load_s = seconds_since(start);

  const std::string listing = work + "/keys.dump";
  const int keys_count = datrie_dict_dump(dict, 0, listing.c_str());
  const std::vector<std::string> keys = dumped_keys(listing);

  std::printf("term pairs: %s\n", pairs.c_str());
  std::printf("  keys %d, import %.3f s, flush %.3f s, load %.3f s\n", keys_count, import_s,
              flush_s, load_s);
  std::printf("  0.trie %ju bytes, ext.txt %ju bytes\n",
              static_cast<std::uintmax_t>(fs::file_size(dir + "/0.trie")),
              static_cast<std::uintmax_t>(fs::file_size(dir + "/ext.txt")));

  // Term extraction.
  const std::vector<std::string> texts = paragraphs(text);
  std::vector<datrie_term_result> out(1024);
  std::set<std::string> found;
  {
    std::ofstream para(work + "/paragraphs.txt");
    for (const std::string& t : texts) {
      para << t << '\n';
      const int n = datrie_dict_get_terms(dict, t.c_str(), out.data(), 1024);
      for (int i = 0; i < n; ++i) {
        if (out[i].id >= 0) found.insert(out[i].term);
      }
    }
    std::ofstream terms(work + "/terms_trevado.txt");
    for (const std::string& t : found) terms << t << '\n';
  }
  // Every one of the maxCount records is written, so their number counts
  // too. Timed in processor time of the process, as the peers are: on a
  // shared machine the time spent waiting for a processor is not the call's.
  auto texts_rate = [&](int max_count) {
    return cpu_rate(2.0, texts.size(), [&](std::size_t i) {
      datrie_dict_get_terms(dict, texts[i % texts.size()].c_str(), out.data(), max_count);
    });
  };
  const double texts_per_s = texts_rate(64);
  const double texts_per_s_1024 = texts_rate(1024);
  std::printf("get_terms: %zu paragraphs of %s, %zu distinct terms found\n", texts.size(),
              text.c_str(), found.size());
  std::printf("  %.0f texts/s with maxCount 64, %.0f texts/s with maxCount 1024 (processor time)\n",
              texts_per_s,
              texts_per_s_1024);

  // Lookups through the exports.
  datrie_exact_result exact;
  const double exact_per_s = rate(1.0, 1000, [&](std::size_t i) {
    datrie_dict_exactsearch(dict, keys[i % keys.size()].c_str(), &exact);
  });
  std::vector<std::string> prefixes;
  for (const std::string& key : keys) prefixes.push_back(key.substr(0, 3));
  const double prefix_per_s = rate(1.0, 1000, [&](std::size_t i) {
    datrie_dict_prefixsearch(dict, prefixes[i % prefixes.size()].c_str(), out.data(), 16);
  });
  std::printf("exact search: %.0f lookups/s; prefix search (3-byte prefixes, 16 results): "
              "%.0f lookups/s\n", exact_per_s, prefix_per_s);
  std::printf("texts_per_s=%.3f\n", texts_per_s);
  datrie_dict_delete(dict);
  return 0;
}
