#pragma once
// Text helpers shared by every unit that turns program output into values.

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace varnel {

// Returns `bytes` as valid UTF-8: each maximal invalid subsequence becomes U+FFFD,
// the way a lossy decoder replaces it (one replacement per ill-formed subpart).
std::string lossy_utf8(std::string_view bytes);

// Returns true iff `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Returns `text` without leading and trailing Unicode White_Space characters.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// The longest prefix of `text` of at most `max_bytes` bytes that does not end inside a
// UTF-8 sequence: a cut there leaves whole characters only.
std::string_view utf8_prefix(std::string_view text, size_t max_bytes);

// The prefix of `text` holding its first `max_chars` characters (code points; an
// ill-formed subpart, which lossy_utf8 makes one U+FFFD, counts as one), or all of it when it holds fewer.
std::string_view utf8_prefix_chars(std::string_view text, size_t max_chars);

// The lines of a text, as program output and files hold them: split at "\n", each line
// without its "\n" and without a "\r" right before it. A last line without a terminator
// is a line; a final "\n" does not start an empty one, so "" has no lines and "\n" one.
class Lines {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string_view*;
    using reference = std::string_view;

    iterator() = default;
    std::string_view operator*() const { return line_; }
    iterator& operator++() {
      advance();
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      advance();
      return old;
    }
    bool operator==(const iterator& other) const {
      return done_ == other.done_ && (done_ || rest_.data() == other.rest_.data());
    }

   private:
    friend class Lines;
    explicit iterator(std::string_view text) : rest_(text) { advance(); }
    void advance();

    std::string_view rest_;
    std::string_view line_;
    bool done_ = true;
  };

  explicit Lines(std::string_view text) : text_(text) {}
  iterator begin() const { return iterator(text_); }
  iterator end() const { return iterator(); }

 private:
  std::string_view text_;
};

inline Lines lines(std::string_view text) { return Lines(text); }

}  // namespace varnel
