/*
 * Tells PostgreSQL addresses from other locations by their prefix, and rebuilds an address for
 * display without the password after the user name or any `password=` option. Text without "://"
 * comes back as it is.
 */
#include "engines/memory_location.h"

namespace engines {

bool IsDatabaseAddress(const std::string& location) {
  return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::string ShownAddress(const std::string& address) {
  const size_t scheme = address.find("://");
  if (scheme == std::string::npos) return address;
  const size_t begin = scheme + 3;
  size_t end = address.find_first_of("/?", begin);
  if (end == std::string::npos) end = address.size();
  std::string shown = address.substr(0, begin);
  // The user part ends at the authority's last '@' (a password may hold '@' unescaped).
  std::string authority = address.substr(begin, end - begin);
  if (size_t at = authority.rfind('@'); at != std::string::npos) {
    std::string user = authority.substr(0, at);
    if (size_t colon = user.find(':'); colon != std::string::npos) user.resize(colon);
    authority = user + authority.substr(at);
  }
  shown += authority;
  const size_t query = address.find('?', end);
  shown += address.substr(end, (query == std::string::npos ? address.size() : query) - end);
  if (query == std::string::npos) return shown;
  std::string kept;
  size_t at = query + 1;
  while (at <= address.size()) {
    size_t next = address.find('&', at);
    if (next == std::string::npos) next = address.size();
    const std::string option = address.substr(at, next - at);
    // The first option kept brings the "?" and later ones "&": "?password=x&a=1" becomes "?a=1",
    // and no "?" remains when nothing is kept.
    if (!option.empty() && option.rfind("password=", 0) != 0) kept += (kept.empty() ? "?" : "&") + option;
    at = next + 1;
  }
  return shown + kept;
}

}  // namespace engines
