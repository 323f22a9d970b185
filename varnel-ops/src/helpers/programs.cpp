#include "varnel/ops/programs.hpp"

#include "varnel/engine/run_checked.hpp"
#include "varnel/engine/text.hpp"

namespace varnel::ops {
namespace {

process::Command command_in(const std::filesystem::path& dir, std::string_view program, const Args& args,
                            bool inherit_stdin) {
  return process::Command{std::string(program), args, dir.native(), {}, inherit_stdin};
}

}  // namespace

OpsResult<process::ExitStatus> run_status(const std::filesystem::path& dir, std::string_view program,
                                          const Args& args) {
  auto status = process::run_inherited(command_in(dir, program, args, true));
  if (!status) return std::unexpected(OpsError::io(std::move(status.error().message)));
  return *status;
}

OpsResult<Captured> run_captured(const std::filesystem::path& dir, std::string_view program, const Args& args) {
  auto output = process::run_captured(command_in(dir, program, args, false));
  if (!output) return std::unexpected(OpsError::io(std::move(output.error().message)));
  return Captured{output->status, lossy_utf8(output->out), lossy_utf8(output->err)};
}

OpsResult<std::string> run_checked(const std::filesystem::path& dir, std::string_view program, const Args& args) {
  auto output = varnel::run_checked(command_in(dir, program, args, false));
  if (!output) {
    return std::unexpected(
        OpsError::command_failed(command_line_text(output.error()), std::string(trim(output.error().standard_error))));
  }
  return lossy_utf8(output->out);
}

std::string stderr_text(const Captured& output) { return std::string(trim(output.err)); }

bool tool_available(std::string_view name) {
  auto output = process::run_captured(process::Command{std::string(name), {"--version"}, {}, {}, false});
  return output && output->status.success();
}

}  // namespace varnel::ops
