// Whether a JACK server runs, asked without starting one.
#pragma once

#include <optional>
#include <string>

namespace tessello {

// The running server's sample rate; none, with "no JACK server running"
// (or why JACK cannot be asked), when there is no server to play to.
std::optional<double> JackServerRate(std::string& why);

}  // namespace tessello
