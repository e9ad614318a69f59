#ifndef KESTROVE_DOS_WILD_MATCH_H_
#define KESTROVE_DOS_WILD_MATCH_H_

#include <string_view>

namespace kestrove {

// Whether the listed or missing `name` matches an audit `pattern`. The rules
// are the program's own, not the directory search's: the pattern's base is a
// prefix test, a ? also accepts the name's dot or a missing character,
// nothing after a * is compared, the name's extension may be shorter than the
// pattern's but not longer, a pattern without a dot matches nothing, and the
// name "*.*" matches every pattern. ASCII case is ignored.
bool WildMatch(std::string_view name, std::string_view pattern);

}  // namespace kestrove

#endif  // KESTROVE_DOS_WILD_MATCH_H_
