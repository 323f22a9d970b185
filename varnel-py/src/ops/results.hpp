#pragma once
// The records behind the workflows' result classes where a workflow returns a plain
// value rather than a record (PyPrResult is over the workflow's own PrOutcome).
// `PyLandResult` and `PyRebaseResult` exist in `engine` too, as different classes over
// different records.

#include <string>

namespace varnel::py::ops_results {

// PyLandResult: the land workflow's outcome.
struct LandResult {
  bool merged = false;
};

// PyNextResult: the branch the next-branch workflow started.
struct NextResult {
  std::string new_branch;
};

// PyRebaseResult: the outcome of a rebase with recovery.
struct RebaseResult {
  bool success = false;
};

}  // namespace varnel::py::ops_results
