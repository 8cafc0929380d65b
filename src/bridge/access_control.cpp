#include "bridge/access_control.hpp"

#include <algorithm>

#include "base/config.hpp"
#include "bridge/operation_registry.hpp"

namespace velquor::bridge {

namespace {

constexpr std::array<std::string_view, 4> kOpenerScope{"mailto:*", "tel:*", "http://*",
                                                       "https://*"};

Grant site_access(const base::Config& config) {
  Grant grant{
      .name = "site-access",
      .window_patterns = {"main", "aux-*"},
      .remote_patterns = {config.site + "/*", config.apex + "/*"},
      .local_pages = true,
      .permissions = {},
  };
  auto add = [&grant](std::string_view permission) {
    if (permission.empty()) return;
    for (auto known : grant.permissions)
      if (known == permission) return;
    grant.permissions.push_back(permission);
  };
  // Each kind's permissions in registry order, then the second grants.
  for (const Kind* kind : operation_kinds())
    for (const Operation& op : kind->operations) add(op.permission.empty() ? kind->permission : op.permission);
  for (const Kind* kind : operation_kinds())
    for (const Operation& op : kind->operations) add(op.also_granted_by);
  return grant;
}

bool grants(const Kind& kind, const Operation& op, std::string_view permission) {
  const std::string_view own = op.permission.empty() ? kind.permission : op.permission;
  return own == permission || op.also_granted_by == permission;
}

}  // namespace

Error AccessControl::refusal(std::string_view command) {
  return Error{ErrorKind::Refused, "Command " + std::string(command) + " not allowed by ACL"};
}

std::expected<AccessControl, std::string> AccessControl::build(const base::Config& config) {
  AccessControl acl;
  acl.grant_ = site_access(config);
  acl.local_scheme_ = config.local_scheme;
  acl.local_host_ = config.local_host;
  acl.local_prefix_ = config.local_origin + "/";

  // Rules in the fixed order: local, then each remote pattern. The window
  // patterns are listed sorted, as the resolved table keeps them.
  std::vector<std::string> windows = acl.grant_.window_patterns;
  std::ranges::sort(windows);
  std::vector<Rule> rules;
  if (acl.grant_.local_pages) rules.push_back(Rule{Context::Local, {}, std::nullopt, windows, {}});
  for (const auto& pattern : acl.grant_.remote_patterns) {
    auto compiled = url::UrlPattern::compile(pattern);
    if (!compiled) return std::unexpected("access rule pattern does not parse: " + pattern);
    std::string prefix;
    if (pattern.ends_with("/*")) {
      // Only an origin exactly as the parser serialises it qualifies.
      const std::string origin = pattern.substr(0, pattern.size() - 2);
      auto parsed = url::parse(origin);
      if (parsed && parsed->is_special() && parsed->origin() == origin) prefix = origin + "/";
    }
    rules.push_back(Rule{Context::Remote, pattern, std::move(*compiled), windows, {}, prefix});
  }
  // A name granted twice holds the three rules twice; the repeat changes
  // nothing, since any matching rule lets the call through.
  for (auto permission : acl.grant_.permissions)
    for (const Kind* kind : operation_kinds())
      for (const Operation& op : kind->operations) {
        if (!grants(*kind, op, permission)) continue;
        auto& list = acl.allow_[std::string(op.name)];
        list.insert(list.end(), rules.begin(), rules.end());
      }

  for (auto scope : kOpenerScope) {
    auto compiled = url::UrlPattern::compile(scope);
    if (!compiled) return std::unexpected("opener scope does not parse: " + std::string(scope));
    acl.opener_scope_.push_back(std::move(*compiled));
  }
  return acl;
}

const std::vector<Rule>* AccessControl::rules_for(std::string_view command) const {
  auto it = allow_.find(command);
  return it == allow_.end() ? nullptr : &it->second;
}

bool AccessControl::is_local(const url::Url& page) const {
  return page.scheme == local_scheme_ && page.host && *page.host == local_host_ && !page.port &&
         !page.has_credentials();
}

// An address that begins with a canonical origin and "/" parses to exactly
// that origin whatever follows: the authority ends at the first "/", and the
// path, query and fragment states never fail. So the common case, a site or
// local page, is decided without running the parser; any other address, or
// a rule table with a pattern of another form, takes the full road.
std::optional<Context> AccessControl::context_by_prefix(const std::vector<Rule>& rules,
                                                        std::string_view page_url) const {
  bool any_remote_prefix = false;
  for (const auto& rule : rules) {
    if (rule.context != Context::Remote) continue;
    if (rule.origin_prefix.empty()) return std::nullopt;
    any_remote_prefix = any_remote_prefix || page_url.starts_with(rule.origin_prefix);
  }
  if (page_url.starts_with(local_prefix_)) return Context::Local;
  if (any_remote_prefix) return Context::Remote;
  return std::nullopt;
}

bool AccessControl::window_matches(const Rule& rule, std::string_view window,
                                   std::string_view webview) const {
  for (const auto& p : rule.webview_patterns)
    if (url::glob_match(p, webview)) return true;
  for (const auto& p : rule.window_patterns)
    if (url::glob_match(p, window)) return true;
  return false;
}

std::expected<std::vector<std::size_t>, Error> AccessControl::check(
    std::string_view command, std::string_view window_label, std::string_view webview_label,
    std::string_view page_url) const {
  // No deny-permission is granted, so no deny rule can refuse a call.
  const std::vector<Rule>* rules = rules_for(command);
  if (rules == nullptr) return std::unexpected(refusal(command));

  std::vector<std::size_t> matched;
  if (const auto context = context_by_prefix(*rules, page_url)) {
    for (std::size_t i = 0; i < rules->size(); ++i) {
      const Rule& rule = (*rules)[i];
      if (rule.context != *context) continue;
      if (*context == Context::Remote && !page_url.starts_with(rule.origin_prefix)) continue;
      if (!window_matches(rule, window_label, webview_label)) continue;
      matched.push_back(i);
    }
  } else {
    const auto page = url::parse(page_url);
    if (!page) return std::unexpected(refusal(command));
    const Context parsed_context = is_local(*page) ? Context::Local : Context::Remote;
    for (std::size_t i = 0; i < rules->size(); ++i) {
      const Rule& rule = (*rules)[i];
      if (rule.context != parsed_context) continue;
      if (parsed_context == Context::Remote && !rule.compiled->matches(*page)) continue;
      if (!window_matches(rule, window_label, webview_label)) continue;
      matched.push_back(i);
    }
  }
  if (matched.empty()) return std::unexpected(refusal(command));
  return matched;
}

bool AccessControl::opener_allows(std::string_view address) const {
  const auto parsed = url::parse(address);
  if (!parsed) return false;
  for (const auto& pattern : opener_scope_)
    if (pattern.matches(*parsed)) return true;
  return false;
}

}  // namespace velquor::bridge
