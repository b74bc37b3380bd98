/*
 * Resolves the permission JSON into grant and refusal tables keyed by full command name, and
 * answers each call's check against them. resolve reads every manifest first, then walks the
 * capabilities. Each capability yields its contexts: a local entry and one entry per remote URL
 * pattern, all sharing the capability's window and web-view globs. Those contexts are appended
 * under every command that its referenced permissions allow or deny. Each distinct remote pattern
 * text is compiled once into patterns_, and each entry keeps its slot, so check can ask the
 * per-thread UrlMatches memo instead of running the pattern again for every entry.
 */
#include "app/permissions.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

#include "support/json_reader.h"

namespace zunri::app {
namespace {

using nlohmann::json;

// Manifest used for permission references without a "<manifest>:" prefix; its commands keep their
// bare names in the tables.
constexpr std::string_view kAppManifest = "__app-acl__";
constexpr std::string_view kOriginPlaceholder = "{serviceOrigin}";

// The commands one manifest permission allows and denies, as bare command names.
struct Permission {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// manifest name -> permission identifier -> permission
using Manifests = std::map<std::string, std::map<std::string, Permission, std::less<>>, std::less<>>;

// A missing key, a value that is not a list, or any non-string item fails, with `where` in the
// message; an empty list is accepted and yields no strings.
Result<std::vector<std::string>> text_list(const json& object, const char* key, const std::string& where) {
  const auto it = object.find(key);
  if (it == object.end()) return fail("permissions: missing `" + std::string(key) + "` in " + where);
  std::vector<std::string> out;
  if (!it->is_array()) return fail("permissions: `" + std::string(key) + "` in " + where + " must be a list of strings");
  for (const auto& item : *it) {
    if (!item.is_string())
      return fail("permissions: `" + std::string(key) + "` in " + where + " must be a list of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Each permission must be an object with a string identifier and both `allow` and `deny` lists,
// either of which may be empty. The same identifier twice in one manifest fails, while the same
// identifier in two manifests is allowed.
Result<Manifests> read_manifests(const json& root) {
  const auto manifests = root.find("manifests");
  if (manifests == root.end() || !manifests->is_object()) return fail("permissions: missing `manifests` object");
  Manifests out;
  for (const auto& [name, manifest] : manifests->items()) {
    const std::string where = "manifest `" + name + "`";
    const auto permissions = manifest.find("permissions");
    if (!manifest.is_object() || permissions == manifest.end() || !permissions->is_array())
      return fail("permissions: " + where + " needs a `permissions` list");
    auto& table = out[name];
    for (const auto& entry : *permissions) {
      const auto id = entry.find("identifier");
      if (!entry.is_object() || id == entry.end() || !id->is_string())
        return fail("permissions: a permission in " + where + " has no `identifier`");
      const std::string identifier = id->get<std::string>();
      const std::string at = "permission `" + identifier + "`";
      auto allow = text_list(entry, "allow", at);
      if (!allow) return Error{allow.error()};
      auto deny = text_list(entry, "deny", at);
      if (!deny) return Error{deny.error()};
      if (!table.emplace(identifier, Permission{std::move(*allow), std::move(*deny)}).second)
        return fail("permissions: " + at + " appears twice in " + where);
    }
  }
  return out;
}

// The table key of a command: the app's own commands by their bare name, a facility's as
// "plugin:<facility>|<command>".
std::string command_key(std::string_view manifest, const std::string& command) {
  if (manifest == kAppManifest) return command;
  return "plugin:" + std::string(manifest) + "|" + command;
}

std::string substitute_origin(std::string text, std::string_view origin) {
  for (auto at = text.find(kOriginPlaceholder); at != std::string::npos; at = text.find(kOriginPlaceholder, at)) {
    text.replace(at, kOriginPlaceholder.size(), origin);
    at += origin.size();
  }
  return text;
}

Result<std::vector<support::Glob>> globs(const json& capability, const char* key, const std::string& where) {
  auto patterns = text_list(capability, key, where);
  if (!patterns) return Error{patterns.error()};
  std::vector<support::Glob> out;
  for (const auto& pattern : *patterns) {
    auto glob = support::Glob::compile(pattern);
    if (!glob) return fail("permissions: " + where + ": " + glob.error());
    out.push_back(std::move(*glob));
  }
  return out;
}

// The execution contexts of one capability, in order: local first, then each remote pattern.
Result<std::vector<PermissionEntry>> contexts(const json& capability, std::string_view origin,
                                              const std::string& where, std::vector<support::UrlPattern>& patterns,
                                              std::vector<std::string>& pattern_texts) {
  auto windows = globs(capability, "windows", where);
  if (!windows) return Error{windows.error()};
  auto webviews = globs(capability, "webviews", where);
  if (!webviews) return Error{webviews.error()};
  // Every context of the capability shares these globs, so each entry starts as a copy of this
  // base and only its context fields differ.
  PermissionEntry base;
  base.windows = std::move(*windows);
  base.webviews = std::move(*webviews);

  std::vector<PermissionEntry> out;
  const auto local = capability.find("local");
  // `local` must be present and boolean even when false; false just adds no local entry.
  if (local == capability.end() || !local->is_boolean()) return fail("permissions: " + where + " needs `local` true or false");
  if (local->get<bool>()) {
    out.push_back(base);
    out.back().context = CallerKind::local;
  }
  auto remote = text_list(capability, "remote", where);
  if (!remote) return Error{remote.error()};
  for (const auto& written : *remote) {
    // Patterns are compiled, shown in messages and stored after substitution, so pattern texts
    // carry the real origin rather than the placeholder.
    const std::string text = substitute_origin(written, origin);
    auto pattern = support::UrlPattern::create(support::UrlPatternInput(text));
    if (!pattern) return fail("permissions: " + where + ": URL pattern `" + text + "` does not parse: " + pattern.error());
    out.push_back(base);
    out.back().context = CallerKind::remote;
    out.back().url_pattern = *pattern;
    out.back().url_pattern_text = text;
    const auto known = std::find(pattern_texts.begin(), pattern_texts.end(), text);
    out.back().pattern_slot = static_cast<std::size_t>(known - pattern_texts.begin());
    if (known == pattern_texts.end()) {
      pattern_texts.push_back(text);
      patterns.push_back(std::move(*pattern));
    }
  }
  return out;
}

}  // namespace

std::string not_allowed_message(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

// Runs the pattern directly, whereas check uses the memoized answers. A pattern test that errors
// counts as no match, and a remote entry without a pattern never matches.
bool PermissionEntry::context_matches(const Caller& caller) const {
  if (context != caller.kind) return false;
  if (context == CallerKind::local) return true;
  if (!url_pattern) return false;
  auto matched = url_pattern->test(support::UrlPatternInput(std::string(caller.url)));
  return matched.ok() && *matched;
}

bool PermissionEntry::labels_match(const Caller& caller) const {
  const auto any = [](const std::vector<support::Glob>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const support::Glob& g) { return g.matches(label); });
  };
  // Either label may match; with both glob lists empty no caller matches.
  return any(windows, caller.window_label) || any(webviews, caller.webview_label);
}

Result<Permissions> Permissions::resolve(std::string_view permissions_json, std::string_view service_origin) {
  auto document = support::read_json(permissions_json);
  if (!document) return fail("permissions: " + document.error());
  const json& root = *document;
  if (!root.is_object()) return fail("permissions: the top level must be an object");
  auto manifests = read_manifests(root);
  if (!manifests) return Error{manifests.error()};

  const auto capabilities = root.find("capabilities");
  if (capabilities == root.end() || !capabilities->is_array()) return fail("permissions: missing `capabilities` list");
  // Counter shared by the whole process and starting at 1, so each resolved data set gets its own
  // id and none is 0, the memo's empty marker.
  static std::atomic<uint64_t> next_data_id{1};
  Permissions out;
  out.data_id_ = next_data_id.fetch_add(1);
  std::vector<std::string> pattern_texts;
  std::size_t index = 0;
  for (const auto& capability : *capabilities) {
    const std::string where = "capability " + std::to_string(index++);
    if (!capability.is_object()) return fail("permissions: " + where + " must be an object");
    auto entries = contexts(capability, service_origin, where, out.patterns_, pattern_texts);
    if (!entries) return Error{entries.error()};
    auto granted = text_list(capability, "permissions", where);
    if (!granted) return Error{granted.error()};
    // The first colon splits the reference: "dialog:allow-message" looks up "allow-message" in
    // manifest "dialog".
    for (const auto& reference : *granted) {
      // "allow-x" names a permission of the app's manifest, "<manifest>:allow-x" one of another.
      const auto colon = reference.find(':');
      const std::string_view manifest_name =
          colon == std::string::npos ? kAppManifest : std::string_view(reference).substr(0, colon);
      const std::string identifier = colon == std::string::npos ? reference : reference.substr(colon + 1);
      const auto manifest = manifests->find(manifest_name);
      if (manifest == manifests->end()) return fail("permissions: " + where + " names unknown permission `" + reference + "`");
      const auto permission = manifest->second.find(identifier);
      if (permission == manifest->second.end())
        return fail("permissions: " + where + " names unknown permission `" + reference + "`");
      // Entries accumulate: a command allowed by two permissions or capabilities holds all of
      // their entries, and check keeps every one that matches.
      for (const auto& command : permission->second.allow) {
        auto& list = out.grants_[command_key(manifest_name, command)];
        list.insert(list.end(), entries->begin(), entries->end());
      }
      for (const auto& command : permission->second.deny) {
        auto& list = out.refusals_[command_key(manifest_name, command)];
        list.insert(list.end(), entries->begin(), entries->end());
      }
    }
  }
  return out;
}

// Which of the data's distinct patterns the caller's URL matches, computed on demand and
// remembered per thread for the last few caller URLs.
class Permissions::UrlMatches {
 public:
  // Only looks for an existing memo of this data and URL; a slot is claimed at the first test, so
  // a check that never reaches a remote entry evicts nothing.
  UrlMatches(const Permissions& data, std::string_view url) : data_(data), url_(url) {
    for (auto& candidate : memo_) {
      if (candidate.data_id == data.data_id_ && candidate.url == url) {
        slot_ = &candidate;
        return;
      }
    }
  }

  // `pattern` is an entry's pattern_slot, below patterns_.size(), which is the length of states.
  // Each pattern runs at most once per remembered URL.
  bool test(std::size_t pattern) {
    if (slot_ == nullptr) claim_slot();
    int8_t& state = slot_->states[pattern];
    if (state < 0) {
      auto matched = data_.patterns_[pattern].test(support::UrlPatternInput(std::string(url_)));
      state = matched.ok() && *matched ? 1 : 0;
    }
    return state == 1;
  }

 private:
  struct Memo {
    uint64_t data_id = 0;  // 0: empty
    std::string url;
    std::vector<int8_t> states;  // per pattern slot: -1 not yet known, 0 no match, 1 match
  };
  static constexpr std::size_t kMemoSize = 4;
  static thread_local std::array<Memo, kMemoSize> memo_;
  static thread_local std::size_t next_victim_;

  // Slots are reused round-robin, not by recency: after A, B, C and D are claimed, E takes A's
  // slot even if A was just hit. The new slot starts with every pattern unknown.
  void claim_slot() {
    slot_ = &memo_[next_victim_];
    next_victim_ = (next_victim_ + 1) % kMemoSize;
    slot_->data_id = data_.data_id_;
    slot_->url.assign(url_);
    slot_->states.assign(data_.patterns_.size(), -1);
  }

  const Permissions& data_;
  // Views the caller's URL, which outlives this object within check.
  std::string_view url_;
  Memo* slot_ = nullptr;
};

thread_local std::array<Permissions::UrlMatches::Memo, Permissions::UrlMatches::kMemoSize>
    Permissions::UrlMatches::memo_;
thread_local std::size_t Permissions::UrlMatches::next_victim_ = 0;

// The returned pointers point into grants_ and live as long as this object. Having no grant and
// having no matching grant both give the same text as a refusal.
Result<std::vector<const PermissionEntry*>> Permissions::check(std::string_view command, const Caller& caller) const {
  UrlMatches url_matches(*this, caller.url);
  const auto context_matches = [&](const PermissionEntry& entry) {
    if (entry.context != caller.kind) return false;
    if (entry.context == CallerKind::local) return true;
    return url_matches.test(entry.pattern_slot);
  };
  // A refusal whose context matches wins, whatever the window.
  if (const auto refused = refusals_.find(command); refused != refusals_.end()) {
    for (const auto& entry : refused->second)
      if (context_matches(entry)) return fail(not_allowed_message(command));
  }
  std::vector<const PermissionEntry*> kept;
  if (const auto granted = grants_.find(command); granted != grants_.end()) {
    for (const auto& entry : granted->second)
      if (entry.labels_match(caller) && context_matches(entry)) kept.push_back(&entry);
  }
  if (kept.empty()) return fail(not_allowed_message(command));
  return kept;
}

}  // namespace zunri::app
