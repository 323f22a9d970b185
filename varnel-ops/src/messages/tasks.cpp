/*
 * Holds the two task texts that build_message_prompt puts in the vn:task section. kCommitTask is
 * used with the staged diff, and kPrTask with the diff of the branch against origin's default
 * branch.
 */
#include "varnel/ops/messages.hpp"

namespace varnel::ops {

// generate_message appends a JSON instruction asking for title and body keys. An empty body passes
// read_message_reply as long as it is a string.
const std::string_view kCommitTask = R"(Generate a commit message for the staged changes.

Review the diff and write a concise commit message.

Do not ask questions. If anything is unclear, make the best assumption and proceed.

## Output format

Give a structured response with two fields:
- **title**: lowercase, with an optional area prefix (e.g. `llm_http: add structured output`)
- **body**: a brief explanation if needed, otherwise empty

## Title style

- Lowercase and concise.
- Prefix the area when the change is focused on one module or feature area.
- Use the imperative mood: "add", "fix", "remove", not "added" or "fixes".
- Examples:
  - `llm_http: add structured output for pr messages`
  - `pr workflow: add -a flag to commit and push`
  - `fix typo in readme`

## Body style

- One sentence or a few bullets; empty is fine.
- Most commits need no body: add one only if the "why" is not obvious from the title.
)";

// The reply to this task goes through fit_github_limits, so a long markdown body may be cut and
// end with the cut note.
const std::string_view kPrTask = R"(Generate a PR title and body for the changes on this branch.

Review the diff against the PR base and summarize what changed and why.

Do not ask questions. If anything is unclear, make the best assumption and proceed.

## Output format

Give a structured response with two fields:
- **title**: lowercase, with an optional area prefix
- **body**: markdown, with headers, code blocks for commands and bullet lists

## Title style

- Lowercase and concise.
- Prefix the area when the change is focused on one module or feature area; the area can
  be new or existing.
- Use the imperative mood: "add", "fix", "remove", not "added" or "fixes".
- Examples:
  - `llm_http: add structured output for pr messages`
  - `pr workflow: add -a flag to commit and push`
  - `fix worktree cleanup on branch delete`

## Body style

Use markdown headers. Open with a "Usage" or "Try it" section that shows the commands in
code blocks, then explain.

Structure:
1. Usage: a header and a code block with the commands to try the change
2. Summary: one paragraph on what changed and why
3. Changes (optional): a bullet list of the notable changes

Keep it medium length and high level; do not enumerate the changes file by file. Write for
a reviewer who has not seen the code.
)";

}  // namespace varnel::ops
