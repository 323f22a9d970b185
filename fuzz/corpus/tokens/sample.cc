/*
 * Keeps parts in a vector with an SKU-to-position index, answers stock lookups through that index,
 * and lists the parts at or below their reorder point, deepest shortfall first; main builds three
 * parts and exits 0 only when two of them need reordering.
 */
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace inventory {

// A part as the warehouse system exports it.
struct Part {
  std::string_view sku;
  uint32_t on_hand = 0;
  uint32_t reorder_at = 0;
};

class Ledger {
 public:
  explicit Ledger(std::vector<Part> parts) : parts_(std::move(parts)) {
    // A repeated SKU leaves the index at its last position.
    for (size_t i = 0; i < parts_.size(); ++i) index_[parts_[i].sku] = i;
  }

  std::optional<uint32_t> on_hand(std::string_view sku) const {
    auto it = index_.find(sku);
    if (it == index_.end()) return std::nullopt;
    return parts_[it->second].on_hand;
  }

  // Returns the SKUs at or below their reorder point, most urgent first.
  std::vector<std::string_view> to_reorder() const {
    std::vector<const Part*> low;
    for (const Part& p : parts_) {
      if (p.on_hand <= p.reorder_at) low.push_back(&p);
    }
    std::sort(low.begin(), low.end(), [](const Part* a, const Part* b) {
      // Widened to int64 so a shortfall goes negative instead of wrapping: AX-100 gives 3 - 10 =
      // -7 and CX-310 gives 0 - 5 = -5, so AX-100 sorts first; equal keys keep no fixed order.
      return int64_t(a->on_hand) - a->reorder_at < int64_t(b->on_hand) - b->reorder_at;
    });
    std::vector<std::string_view> out;
    out.reserve(low.size());
    for (const Part* p : low) out.push_back(p->sku);
    return out;
  }

 private:
  std::vector<Part> parts_;
  std::unordered_map<std::string_view, size_t> index_;
};

}  // namespace inventory

int main() {
  inventory::Ledger ledger({{"AX-100", 3, 10}, {"BX-220", 40, 12}, {"CX-310", 0, 5}});
  // BX-220 has 40 on hand against 12, so only AX-100 and CX-310 qualify.
  return ledger.to_reorder().size() == 2 ? 0 : 1;
}
