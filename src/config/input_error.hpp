#pragma once

#include <stdexcept>
#include <string>

namespace orvane {

/// A refused input: the message is one line naming the file and the place.
class InputError : public std::runtime_error {
 public:
  explicit InputError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace orvane
