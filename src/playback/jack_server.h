// Whether a JACK server runs, asked without starting one.
#pragma once

#include <optional>
#include <string>

namespace tessello {

// The running server's sample rate; none, with "no JACK server running"
// (or why JACK cannot be asked), when there is no server to play to.
std::optional<double> JackServerRate(std::string& why);

}  // namespace tessello

#ifdef TESSELLO_HAVE_JACK
#include <jack/jack.h>

namespace tessello {

// A client of the running server, opened without starting one and with
// libjack's own messages silenced (the caller reports what matters); null
// when no server runs.
jack_client_t* OpenQuietJackClient(const char* name);

}  // namespace tessello
#endif
