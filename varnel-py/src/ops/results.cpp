/*
 * Registers the ops result classes in the order PyPrResult, PyLandResult, PyNextResult,
 * PyRebaseResult, stopping at the first add_to that fails. Each class is over the record the
 * matching workflow wrapper returns.
 */
#include "ops/results.hpp"

#include "bind/bind.hpp"
#include "ops/registry.hpp"
#include "varnel/ops/pull_request.hpp"

namespace varnel::py {

using namespace ops_results;

bool add_ops_result_classes(PyObject* module) {
  using varnel::ops::PrOutcome;
  return bind::ResultClass<PrOutcome>("PyPrResult")
             .property<&PrOutcome::url>("url")
             .property<&PrOutcome::created>("created")
             .property<&PrOutcome::updated>("updated")
             .add_to(module) &&
         bind::ResultClass<LandResult>("PyLandResult").property<&LandResult::merged>("merged").add_to(module) &&
         bind::ResultClass<NextResult>("PyNextResult").property<&NextResult::new_branch>("new_branch").add_to(module) &&
         bind::ResultClass<RebaseResult>("PyRebaseResult").property<&RebaseResult::success>("success").add_to(module);
}

}  // namespace varnel::py
