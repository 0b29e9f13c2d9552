/*
 * Opens JACK clients that never start a server and that keep libjack's messages quiet, and uses
 * one such client to read the running server's sample rate. Without JACK support, the rate query
 * only reports why.
 */
#include "playback/jack_server.h"

#ifdef TESSELLO_HAVE_JACK

namespace tessello {
namespace {

void SilentErrors(const char*) {}

}  // namespace

// The error and info handlers are process-wide, so libjack stays silent for every later client as
// well.
jack_client_t* OpenQuietJackClient(const char* name) {
  jack_set_error_function(SilentErrors);
  jack_set_info_function(SilentErrors);
  jack_status_t status{};
  return jack_client_open(name, JackNoStartServer, &status);
}

std::optional<double> JackServerRate(std::string& why) {
  jack_client_t* client = OpenQuietJackClient("tessello-probe");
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
