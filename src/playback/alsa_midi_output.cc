/*
 * Sends MIDI to the ALSA sequencer as events scheduled on a queue when the build has ALSA, and
 * otherwise only reports that it is missing. AlsaMidiOutput::Open makes a client with one readable
 * port and a queue, connects the port to a destination if one is named, and starts the queue last.
 * Send turns a status byte and its data into an event timed in milliseconds on that queue;
 * DropQueued and Silence clear what is pending. mutex_ guards the client's output buffer, which
 * Send, DropQueued and Silence share. ListAlsaMidiPorts opens a short-lived client of its own to
 * list writable ports.
 */
#include "playback/midi_output.h"

#ifdef TESSELLO_HAVE_ALSA

#include <alsa/asoundlib.h>

#include <cmath>
#include <mutex>

namespace tessello {
namespace {

// The library's own messages would repeat on the terminal what the error text says.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// The silent handler is installed before every open, so a failure of the open itself prints
// nothing either; the client is opened for output only.
int OpenSequencer(snd_seq_t** seq) {
  snd_lib_error_set_handler(QuietAlsaErrors);
  return snd_seq_open(seq, "default", SND_SEQ_OPEN_OUTPUT, 0);
}

class AlsaMidiOutput final : public MidiOutput {
 public:
  // The queue is stopped and freed only when Open got that far; seq_ is null when the open itself
  // failed.
  ~AlsaMidiOutput() override {
    if (!seq_) return;
    if (queue_ >= 0) {
      snd_seq_stop_queue(seq_, queue_, nullptr);
      snd_seq_drain_output(seq_);
      snd_seq_free_queue(seq_, queue_);
    }
    snd_seq_close(seq_);
  }

  bool Open(const std::string& destination, std::string& error) {
    if (OpenSequencer(&seq_) < 0) {
      // Nulling seq_ makes the destructor skip the close after a failed open.
      seq_ = nullptr;
      error = "no ALSA sequencer (/dev/snd/seq)";
      return false;
    }
    snd_seq_set_client_name(seq_, "tessello");
    // Read and subscription-read capabilities let other clients take this port's output; with no
    // destination named, the port waits for someone to subscribe.
    port_ = snd_seq_create_simple_port(seq_, "tessello", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    queue_ = snd_seq_alloc_named_queue(seq_, "tessello");
    if (port_ < 0 || queue_ < 0) {
      error = "cannot make the ALSA sequencer port";
      return false;
    }
    if (!destination.empty()) {
      if (snd_seq_parse_address(seq_, &dest_, destination.c_str()) < 0) {
        error = "unknown port " + destination;
        return false;
      }
      if (snd_seq_connect_to(seq_, port_, dest_.client, dest_.port) < 0) {
        error = "cannot connect to " + destination;
        return false;
      }
      // destination_ is set only after the connection succeeds; Alive and Describe treat an empty
      // one as unconnected.
      destination_ = destination;
    }
    // Starting the queue last makes event times count from the end of a successful Open.
    snd_seq_start_queue(seq_, queue_, nullptr);
    snd_seq_drain_output(seq_);
    return true;
  }

  double NowMs() const override {
    snd_seq_queue_status_t* status;
    snd_seq_queue_status_alloca(&status);
    // Gives 0 when the status cannot be read; otherwise the queue's real time, seconds and
    // nanoseconds turned into milliseconds.
    if (snd_seq_get_queue_status(seq_, queue_, status) < 0) return 0.0;
    const snd_seq_real_time_t* t = snd_seq_queue_status_get_real_time(status);
    return double(t->tv_sec) * 1000.0 + double(t->tv_nsec) / 1e6;
  }

  bool Send(double atMs, uint8_t status, uint8_t data1, uint8_t data2) override {
    snd_seq_event_t event;
    // Returning true makes a message the sequencer cannot carry count as delivered, not as a
    // failure.
    if (!Encode(status, data1, data2, event)) return true;  // nothing the sequencer carries
    // Negative times clamp to the queue's start; 1500.25 ms becomes 1500250000 ns, that is 1 s and
    // 500250000 ns.
    const int64_t ns = std::llround(std::max(0.0, atMs) * 1e6);
    snd_seq_real_time_t time{unsigned(ns / 1000000000), unsigned(ns % 1000000000)};
    snd_seq_ev_schedule_real(&event, queue_, 0, &time);
    // Only the buffer write and drain need the lock; building the event does not.
    std::lock_guard<std::mutex> lock(mutex_);
    // Each event is drained at once, so it reaches the sequencer without waiting for a later send.
    return snd_seq_event_output(seq_, &event) >= 0 && snd_seq_drain_output(seq_) >= 0;
  }

  void DropQueued() override {
    std::lock_guard<std::mutex> lock(mutex_);
    // First drops what is still in this client's buffer, then asks the sequencer to remove events
    // already queued on queue_ for output.
    snd_seq_drop_output(seq_);
    snd_seq_remove_events_t* remove;
    snd_seq_remove_events_alloca(&remove);
    snd_seq_remove_events_set_condition(remove, SND_SEQ_REMOVE_OUTPUT | SND_SEQ_REMOVE_DEST);
    snd_seq_remove_events_set_queue(remove, queue_);
    snd_seq_remove_events(seq_, remove);
  }

  void Silence() override {
    // DropQueued takes and releases the lock itself, so it must run before this lock is taken;
    // std::mutex is not recursive.
    DropQueued();
    std::lock_guard<std::mutex> lock(mutex_);
    for (int channel = 0; channel < 16; ++channel) {
      // Controller 123 is All Notes Off and 121 is Reset All Controllers, sent on each of the 16
      // channels.
      for (uint8_t controller : {123, 121}) {
        snd_seq_event_t event;
        Encode(uint8_t(0xB0 | channel), controller, 0, event);
        // Direct events bypass the queue, so the drop just done cannot remove them, and they sound
        // at once.
        snd_seq_ev_set_direct(&event);
        snd_seq_event_output(seq_, &event);
      }
    }
    snd_seq_drain_output(seq_);
  }

  bool Alive() const override {
    // With no destination there is no connection to lose; otherwise the output is alive while the
    // destination port can still be queried.
    if (destination_.empty()) return true;
    snd_seq_port_info_t* info;
    snd_seq_port_info_alloca(&info);
    return snd_seq_get_any_port_info(seq_, dest_.client, dest_.port, info) >= 0;
  }

  std::string Describe() const override {
    return destination_.empty() ? "ALSA port tessello" : "ALSA " + destination_;
  }

 private:
  // The low nibble of status is the channel; a status below 0x80, or 0xF0 and above, matches no
  // case and gives false.
  bool Encode(uint8_t status, uint8_t data1, uint8_t data2, snd_seq_event_t& event) const {
    snd_seq_ev_clear(&event);
    snd_seq_ev_set_source(&event, port_);
    snd_seq_ev_set_subs(&event);
    const uint8_t channel = status & 0x0F;
    switch (status & 0xF0) {
      case 0x80: snd_seq_ev_set_noteoff(&event, channel, data1, data2); return true;
      case 0x90: snd_seq_ev_set_noteon(&event, channel, data1, data2); return true;
      case 0xA0: snd_seq_ev_set_keypress(&event, channel, data1, data2); return true;
      case 0xB0: snd_seq_ev_set_controller(&event, channel, data1, data2); return true;
      case 0xC0: snd_seq_ev_set_pgmchange(&event, channel, data1); return true;
      case 0xD0: snd_seq_ev_set_chanpress(&event, channel, data1); return true;
      // The two 7-bit bytes join and are centred: data1 0 and data2 64 give 8192 - 8192 = 0.
      case 0xE0: snd_seq_ev_set_pitchbend(&event, channel, ((data2 << 7) | data1) - 8192); return true;
    }
    return false;
  }

  snd_seq_t* seq_ = nullptr;
  int port_ = -1;
  int queue_ = -1;
  snd_seq_addr_t dest_{};
  std::string destination_;
  std::mutex mutex_;
};

}  // namespace

// Null on any failure in Open, with error saying why; the partly opened output is freed through
// its destructor.
std::unique_ptr<MidiOutput> OpenAlsaMidiOutput(const std::string& destination, std::string& error) {
  auto output = std::make_unique<AlsaMidiOutput>();
  if (!output->Open(destination, error)) return nullptr;
  return output;
}

std::vector<MidiPortInfo> ListAlsaMidiPorts(std::string& note) {
  std::vector<MidiPortInfo> ports;
  snd_seq_t* seq = nullptr;
  if (OpenSequencer(&seq) < 0) {
    note = "ALSA: no sequencer (/dev/snd/seq)";
    return ports;
  }
  snd_seq_client_info_t* client;
  snd_seq_port_info_t* port;
  snd_seq_client_info_alloca(&client);
  snd_seq_port_info_alloca(&port);
  // Client -1 starts the query before the first client; each snd_seq_query_next_client call moves
  // it on.
  snd_seq_client_info_set_client(client, -1);
  const int self = snd_seq_client_id(seq);
  while (snd_seq_query_next_client(seq, client) >= 0) {
    const int id = snd_seq_client_info_get_client(client);
    // This listing client and the system client are left out.
    if (id == self || id == SND_SEQ_CLIENT_SYSTEM) continue;
    snd_seq_port_info_set_client(port, id);
    snd_seq_port_info_set_port(port, -1);
    while (snd_seq_query_next_port(seq, port) >= 0) {
      const unsigned wanted = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
      // Only ports that accept writes and write subscriptions can take this program's output, and
      // those marked NO_EXPORT are skipped.
      if ((snd_seq_port_info_get_capability(port) & wanted) != wanted) continue;
      if (snd_seq_port_info_get_capability(port) & SND_SEQ_PORT_CAP_NO_EXPORT) continue;
      MidiPortInfo info;
      info.backend = MidiBackend::Alsa;
      // The name is the numeric client:port pair, a form snd_seq_parse_address accepts as a
      // destination for Open.
      info.name = std::to_string(id) + ":" + std::to_string(snd_seq_port_info_get_port(port));
      info.description = std::string(snd_seq_client_info_get_name(client)) + ":" +
                         snd_seq_port_info_get_name(port);
      ports.push_back(std::move(info));
    }
  }
  snd_seq_close(seq);
  return ports;
}

}  // namespace tessello

#else

namespace tessello {

std::unique_ptr<MidiOutput> OpenAlsaMidiOutput(const std::string&, std::string& error) {
  // Without ALSA every open fails with this message.
  error = "built without ALSA";
  return nullptr;
}

std::vector<MidiPortInfo> ListAlsaMidiPorts(std::string& note) {
  note = "ALSA: built without ALSA";
  return {};
}

}  // namespace tessello

#endif
