/*
 * Gives the text after the last dot; empty when there is none or it starts the name, as in
 * ".bashrc".
 */
#include "varnel/engine/file_names.hpp"

namespace varnel {

std::string_view file_extension(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return file_name.substr(dot + 1);
}

}  // namespace varnel
