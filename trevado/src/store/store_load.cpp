// Loading a dictionary directory: <n>.trie node arrays, <n>.ext tables and
// the extra strings of ext.txt. Numbers already present are kept, so a second
// load only adds what is new (and attaches the ext.txt strings again).
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "store/datrie_wrapper_imp.h"
#include "store/dir_commit.h"
#include "store/trie_stem.h"

namespace double_array_trie {
namespace fs = std::filesystem;

namespace {

// The file names of the directory that are not directories themselves,
// sorted so that the first of two names for one trie number (1.trie and
// 01.trie) is always the same one.
bool list_files(const std::string& directory, std::vector<std::string>& names) {
  std::error_code ec;
  const fs::path dir(directory);
  fs::directory_iterator it(dir, ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    std::error_code type_ec;
    if (it->is_directory(type_ec)) continue;
    names.push_back(it->path().filename().string());
  }
  if (ec) return false;
  std::sort(names.begin(), names.end());
  return true;
}

}  // namespace

// The lock is shared, so loads never wait for each other, only for a flush
// under way. A flush cut short after its commit is finished first by a
// process that may write the directory, when it gets the exclusive lock at
// once (it renames); any other reads the files the record names in place of
// their targets, which is the committed dictionary, and changes nothing.
int datrie_wrapper_imp::load() {
  std::set<int16_t> without_next_value = {0};
  // What a handle that held nothing found is what its flush may replace; a
  // handle that already held terms, or loaded before, keeps what it knew.
  const bool first_look = !seen_directory_ && tries_.empty() && extra_strings_.empty();
  std::optional<DirectoryLock> lock;
  std::map<std::string, std::string> in_place;  // target -> temporary read instead
  if (!directory_.empty()) {
    if (!make_directory(wide_directory_)) return -1;
    lock.emplace(wide_directory_, DirectoryLock::kShared);
    if (lock->timed_out()) return -1;
    if (may_write_directory(wide_directory_)) {
      bool exclusive = pending_files(wide_directory_).has_value();
      // While other readers hold the lock, the record is read in place, as
      // by a reader that may not write: loads never wait for each other. The
      // next flush, or load that gets the exclusive lock, finishes it.
      if (exclusive && !lock->try_exclusive()) {
        if (!lock->change(DirectoryLock::kShared)) return -1;
        exclusive = false;
      }
      // What cannot be finished is reported and read in place below: no
      // record may keep a dictionary from loading.
      recover_directory(wide_directory_, lock->held(), exclusive || !lock->held());
    }
    in_place = pending_files(wide_directory_).value_or(in_place);
    if (load_step_for_testing != nullptr) load_step_for_testing();
    std::vector<std::string> names;
    if (!list_files(wide_directory_, names)) return -1;
    for (const auto& entry : in_place) names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string& name : names) {
      const std::optional<int16_t> number = parse_trie_stem(file_stem(name));
      if (!number) continue;
      const int16_t n = *number;
      const auto replaced = in_place.find(name);
      const std::string path = wide_directory_ + (replaced == in_place.end() ? name : replaced->second);
      // The kind is told by the text anywhere in the name, so "3.extra" is
      // read as an extra-information file. Only the name: a directory named
      // "terms.ext" would otherwise hide its 0.trie, and the next flush
      // would write a new trie over it.
      if (name.find(".ext") != name.npos) {
        if (auto info = read_extinfo_file(path)) extinfos_.emplace(n, std::move(info));
      } else if (name.find(".trie") != name.npos) {
        auto trie = new_trie();
        if (trie_open(*trie, path) != 0) return -1;
        auto it = tries_.emplace(n, std::move(trie)).first;
        next_values_.emplace(n, static_cast<int32_t>(trie_num_keys(*it->second) + 1));
        without_next_value.erase(n);
      }
    }
  }
  const auto ext_text = in_place.find("ext.txt");
  read_ext_text_file(wide_directory_ + (ext_text == in_place.end() ? "ext.txt" : ext_text->second),
                     extra_strings_);
  for (int16_t n : without_next_value) next_values_.emplace(n, 1);
  if (!directory_.empty() && first_look) remember_saved(stamp_targets(wide_directory_, in_place));
  seen_directory_ = seen_directory_ || !directory_.empty();
  return 0;
}

}  // namespace double_array_trie
