#pragma once
// How the engine reads file names.

#include <string_view>

namespace varnel {

// The text after the last dot of `file_name` (a name, not a path); empty when there is
// no dot or the only dot starts the name, so ".profile" and ".py" have none while
// "a.tar.gz" has "gz". Compared exactly by callers: "MD" is not "md".
std::string_view file_extension(std::string_view file_name);

}  // namespace varnel
