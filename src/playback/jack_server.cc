#include "playback/jack_server.h"

#ifdef TESSELLO_HAVE_JACK

#include <jack/jack.h>

namespace tessello {
namespace {

void SilentErrors(const char*) {}

}  // namespace

std::optional<double> JackServerRate(std::string& why) {
  jack_set_error_function(SilentErrors);
  jack_set_info_function(SilentErrors);
  jack_status_t status{};
  jack_client_t* client = jack_client_open("tessello-probe", JackNoStartServer, &status);
  if (!client) {
    why = "no JACK server running";
    return std::nullopt;
  }
  const double rate = jack_get_sample_rate(client);
  jack_client_close(client);
  return rate;
}

}  // namespace tessello

#else

namespace tessello {

std::optional<double> JackServerRate(std::string& why) {
  why = "built without JACK";
  return std::nullopt;
}

}  // namespace tessello

#endif
