/*
 * Sends MIDI to a JACK port. The caller's thread stamps each message with an absolute frame and
 * writes it into a ring buffer, and JACK's process callback moves the messages due in the current
 * cycle into the port's buffer at their offsets. A generation counter shared by both sides lets
 * DropQueued and Silence discard everything already queued without the writer touching the read
 * side. Open must succeed before any other call: it registers the port, activates the client and
 * records the base frame that all millisecond times count from. Built without JACK, the two entry
 * points only report why.
 */
#include "playback/midi_output.h"

#ifdef TESSELLO_HAVE_JACK

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "playback/jack_server.h"

namespace tessello {
namespace {

// One message as it crosses the ring, copied in and out byte for byte, so it holds plain values
// only. generation is compared with generation_ on the process thread, and size is 2 or 3 as
// MessageSize gives.
struct QueuedEvent {
  uint32_t generation;
  jack_nframes_t frame;  // absolute, as jack_last_frame_time counts
  uint8_t bytes[3];
  uint8_t size;
};

// Program change (0xC0) and channel pressure (0xD0) carry one data byte, and every other status is
// sent with two.
int MessageSize(uint8_t status) {
  const int kind = status & 0xF0;
  return (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
}

class JackMidiOutput final : public MidiOutput {
 public:
  // Waits at most 50 × 5 ms = 250 ms for the process thread to empty the ring, and stops waiting
  // at once if the server has shut down.
  ~JackMidiOutput() override {
    // A last Silence must reach the port before the client goes.
    for (int i = 0; i < 50 && ring_ && alive_ && jack_ringbuffer_read_space(ring_) > 0; ++i)
      usleep(5000);
    // Deactivating stops the process callback before the ring it reads is freed below.
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
    if (ring_) jack_ringbuffer_free(ring_);
  }

  // On a failure it returns false with error set and leaves what it made in place;
  // OpenJackMidiOutput then drops the object and the destructor releases it.
  bool Open(const std::string& destination, const std::string& clientName, std::string& error) {
    // The user starts the server; a client of ours never launches one.
    setenv("JACK_NO_START_SERVER", "1", 1);
    client_ = OpenQuietJackClient(clientName.c_str());
    if (!client_) {
      error = "no JACK server running";
      return false;
    }
    // Every time is converted with this rate: at 48000 Hz, 250 ms is 12000 frames.
    rate_ = jack_get_sample_rate(client_);
    port_ = jack_port_register(client_, "tessello", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    // Holds 8192 events. Send refuses an event when the ring is full rather than waiting for room.
    ring_ = jack_ringbuffer_create(sizeof(QueuedEvent) * 8192);
    if (!port_ || !ring_) {
      error = "cannot make the JACK MIDI port";
      return false;
    }
    // Locked into memory so that the real-time process thread does not take page faults while it
    // reads the ring.
    jack_ringbuffer_mlock(ring_);
    jack_set_process_callback(client_, &JackMidiOutput::Process, this);
    jack_on_shutdown(client_, &JackMidiOutput::Shutdown, this);
    if (jack_activate(client_) != 0) {
      error = "cannot activate the JACK client";
      return false;
    }
    // Taken after activation: NowMs and Send count from this frame, so time 0 is the moment the
    // client became active.
    base_ = jack_frame_time(client_);
    // With no destination the port is left for the user to connect, and Alive then never reports a
    // lost connection.
    if (!destination.empty()) {
      destination_ = destination;
      if (jack_connect(client_, jack_port_name(port_), destination.c_str()) != 0) {
        error = "cannot connect to " + destination;
        return false;
      }
    }
    return true;
  }

  // The unsigned subtraction gives the right frame count even after the 32-bit frame counter
  // wraps. After a server shutdown it returns 0.
  double NowMs() const override {
    if (!alive_) return 0.0;
    const jack_nframes_t now = jack_frame_time(client_);
    return double(uint32_t(now - base_)) * 1000.0 / rate_;
  }

  // atMs becomes an absolute frame counted from base_; for example, 1000 ms at 44100 Hz is base_ +
  // 44100. Returns false when the output is not alive or the ring has no room.
  bool Send(double atMs, uint8_t status, uint8_t data1, uint8_t data2) override {
    if (!Alive()) return false;
    QueuedEvent event{};
    event.generation = generation_.load(std::memory_order_relaxed);
    event.frame = base_ + jack_nframes_t(std::llround(atMs * rate_ / 1000.0));
    event.bytes[0] = status;
    event.bytes[1] = data1;
    event.bytes[2] = data2;
    event.size = uint8_t(MessageSize(status));
    // The ring allows one writer at a time, so concurrent Send calls queue up here. The process
    // thread reads without taking this lock.
    std::lock_guard<std::mutex> lock(writeMutex_);
    if (jack_ringbuffer_write_space(ring_) < sizeof event) return false;
    jack_ringbuffer_write(ring_, reinterpret_cast<const char*>(&event), sizeof event);
    return true;
  }

  // The process thread skips whatever carries an older generation.
  void DropQueued() override { generation_.fetch_add(1, std::memory_order_release); }

  // Sends All Notes Off (controller 123) and Reset All Controllers (121) on all 16 channels,
  // stamped with the current time.
  void Silence() override {
    // Behind queued later events the silence would wait its turn.
    DropQueued();
    const double now = NowMs();
    for (int channel = 0; channel < 16; ++channel) {
      Send(now, uint8_t(0xB0 | channel), 123, 0);
      Send(now, uint8_t(0xB0 | channel), 121, 0);
    }
  }

  // False after the server has shut down, or, when a destination was named, once the port has no
  // connection left. Send refuses events in either case.
  bool Alive() const override {
    if (!alive_) return false;
    // A destination that went away leaves our port with no connection.
    if (!destination_.empty() && !jack_port_connected(port_)) return false;
    return true;
  }

  // The ring is dropped whole on a seek, so a long lead costs nothing.
  double LookaheadMs() const override { return 500.0; }

  std::string Describe() const override {
    return destination_.empty() ? std::string("JACK port ") + jack_port_name(port_) : "JACK " + destination_;
  }

 private:
  // Runs on JACK's real-time thread once per cycle. Events are read in ring order and stale
  // generations are dropped without output. The loop stops at the first event due in a later
  // cycle, so any event queued behind it waits for that cycle.
  static int Process(jack_nframes_t frames, void* data) {
    auto* self = static_cast<JackMidiOutput*>(data);
    void* buffer = jack_port_get_buffer(self->port_, frames);
    jack_midi_clear_buffer(buffer);
    const jack_nframes_t cycleStart = jack_last_frame_time(self->client_);
    const uint32_t generation = self->generation_.load(std::memory_order_acquire);
    jack_nframes_t lastOffset = 0;
    QueuedEvent event;
    while (jack_ringbuffer_peek(self->ring_, reinterpret_cast<char*>(&event), sizeof event) == sizeof event) {
      if (event.generation != generation) {
        jack_ringbuffer_read_advance(self->ring_, sizeof event);
        continue;
      }
      // Signed, so a slightly late event reads as negative instead of huge. For a cycle at frame
      // 1000 of 256 frames: an event at 1100 goes out at offset 100, one at 990 goes out at offset
      // 0, and one at 1300 waits.
      const int32_t ahead = int32_t(event.frame - cycleStart);
      if (ahead >= int32_t(frames)) break;  // a later cycle's
      // A late event leaves at once; offsets may never go backwards.
      jack_nframes_t offset = ahead < 0 ? 0 : jack_nframes_t(ahead);
      if (offset < lastOffset) offset = lastOffset;
      lastOffset = offset;
      jack_midi_event_write(buffer, offset, event.bytes, event.size);
      jack_ringbuffer_read_advance(self->ring_, sizeof event);
    }
    return 0;
  }

  // Called by JACK when the server goes away. From then on Send refuses events and NowMs returns
  // 0.
  static void Shutdown(void* data) { static_cast<JackMidiOutput*>(data)->alive_ = false; }

  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  jack_ringbuffer_t* ring_ = nullptr;
  jack_nframes_t rate_ = 48000;
  // The frame at activation, the origin of every millisecond time.
  jack_nframes_t base_ = 0;
  std::string destination_;
  std::mutex writeMutex_;  // one writer at a time: the feeder and a Silence from a command
  // Raised by DropQueued; Process drops every event stamped with an older value.
  std::atomic<uint32_t> generation_{0};
  std::atomic<bool> alive_{true};
};

}  // namespace

// Returns null with error set when Open fails; the partly opened output is destroyed here.
std::unique_ptr<MidiOutput> OpenJackMidiOutput(const std::string& destination, std::string& error,
                                               const std::string& clientName) {
  auto output = std::make_unique<JackMidiOutput>();
  if (!output->Open(destination, clientName, error)) return nullptr;
  return output;
}

// Lists every JACK MIDI input port through a short-lived client. With no server the list is empty
// and note says why.
std::vector<MidiPortInfo> ListJackMidiPorts(std::string& note) {
  std::vector<MidiPortInfo> ports;
  jack_client_t* client = OpenQuietJackClient("tessello-list");
  if (!client) {
    note = "JACK: no JACK server running";
    return ports;
  }
  if (const char** names = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)) {
    for (const char** name = names; *name; ++name) ports.push_back({MidiBackend::Jack, *name, ""});
    jack_free(names);
  }
  jack_client_close(client);
  return ports;
}

}  // namespace tessello

#else

namespace tessello {

std::unique_ptr<MidiOutput> OpenJackMidiOutput(const std::string&, std::string& error, const std::string&) {
  error = "built without JACK";
  return nullptr;
}

std::vector<MidiPortInfo> ListJackMidiPorts(std::string& note) {
  note = "JACK: built without JACK";
  return {};
}

}  // namespace tessello

#endif
