#pragma once
#include <stdexcept>

namespace zelkor::stamp {

// Something the tool refuses to do, with the message for the user. Nothing has been written
// when it is thrown.
class StampRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zelkor::stamp
