// A private JACK server on the dummy driver (no sound card needed), started
// and stopped by process id, and a JACK MIDI client of the test's own that
// records every event arriving with its absolute frame time.
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace tessello::testing {

class DummyJackServer {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kPeriod = 256;

  DummyJackServer() {
    // A fresh name each time: a client library remembers the server it last met under a name.
    static int serial = 0;
    name_ = "tessello-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    pid_ = fork();
    if (pid_ == 0) {
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      dup2(quiet, 2);
      const std::string rate = std::to_string(kRate), period = std::to_string(kPeriod);
      // Synchronous: on a busy machine a late client delays the cycle instead of losing it.
      // A long client timeout: under load the default (a fraction of a second) zombifies a
      // client that was merely descheduled, and the test then waits for notes that never come.
      execlp("jackd", "jackd", "--no-realtime", "--sync", "-t", "10000", "-n", name_.c_str(), "-d", "dummy", "-r",
             rate.c_str(), "-p", period.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready once a client can open.
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
      jack_status_t status{};
      if (jack_client_t* probe = jack_client_open("probe", JackNoStartServer, &status)) {
        jack_client_close(probe);
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~DummyJackServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Ready() const { return ready_; }

 private:
  std::string name_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

struct RecordedEvent {
  uint64_t frame = 0;
  uint8_t bytes[3] = {0, 0, 0};
  // The server skipped frames just before this cycle (an overloaded machine):
  // an event due in the gap could only arrive late.
  bool afterSkip = false;
};

class JackRecorder {
 public:
  JackRecorder() : events_(1 << 16) {
    jack_status_t status{};
    client_ = jack_client_open("recorder", JackNoStartServer, &status);
    if (!client_) return;
    port_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &JackRecorder::Process, this);
    jack_activate(client_);
  }
  ~JackRecorder() { Close(); }
  void Close() {
    if (!client_) return;
    jack_deactivate(client_);
    jack_client_close(client_);
    client_ = nullptr;
  }
  std::string PortName() const { return "recorder:in"; }
  double Rate() const { return DummyJackServer::kRate; }
  // What has arrived so far, in order.
  std::vector<RecordedEvent> Events() const {
    const size_t n = count_.load(std::memory_order_acquire);
    return std::vector<RecordedEvent>(events_.begin(), events_.begin() + n);
  }
  // What has arrived once `enough` holds for it: the last cycles of a client
  // that has just gone may reach this one later on a busy machine.
  template <typename Enough>
  std::vector<RecordedEvent> EventsOnce(Enough enough) const {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<RecordedEvent> got = Events();
    while (!enough(got) && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      got = Events();
    }
    return got;
  }

 private:
  static int Process(jack_nframes_t frames, void* data) {
    auto* self = static_cast<JackRecorder*>(data);
    void* buffer = jack_port_get_buffer(self->port_, frames);
    const jack_nframes_t start = jack_last_frame_time(self->client_);
    const bool skipped = self->cycles_++ > 0 && start != self->nextStart_;
    self->nextStart_ = start + frames;
    const uint32_t count = jack_midi_get_event_count(buffer);
    size_t n = self->count_.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count && n < self->events_.size(); ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer, i) != 0) continue;
      RecordedEvent& out = self->events_[n++];
      out.frame = uint64_t(start) + event.time;
      out.afterSkip = skipped;
      for (size_t b = 0; b < 3; ++b) out.bytes[b] = b < event.size ? event.buffer[b] : 0;
    }
    self->count_.store(n, std::memory_order_release);
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  std::vector<RecordedEvent> events_;
  std::atomic<size_t> count_{0};
  uint64_t cycles_ = 0;
  jack_nframes_t nextStart_ = 0;
};

// Records the audio of another client's output ports, connected as soon as
// they appear: two ports of the test's own, one per output port, summed to
// one absolute level per frame.
class JackAudioRecorder {
 public:
  explicit JackAudioRecorder(std::string source) : source_(std::move(source)), levels_(DummyJackServer::kRate * 60) {
    jack_status_t status{};
    client_ = jack_client_open("audio-recorder", JackNoStartServer, &status);
    if (!client_) return;
    for (int i = 0; i < 2; ++i)
      ports_[i] = jack_port_register(client_, ("in_" + std::to_string(i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                     JackPortIsInput, 0);
    jack_set_process_callback(client_, &JackAudioRecorder::Process, this);
    jack_activate(client_);
    watcher_ = std::thread([this] { ConnectWhenThere(); });
  }
  ~JackAudioRecorder() {
    quit_ = true;
    if (watcher_.joinable()) watcher_.join();
    if (!client_) return;
    jack_deactivate(client_);
    jack_client_close(client_);
  }
  bool Ready() const { return client_ != nullptr; }
  // The source's output ports as they were connected, with what else each fed.
  std::vector<std::string> SourceConnections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
  }
  // One level per frame since the source's ports were connected.
  std::vector<float> Levels() const {
    const size_t n = count_.load(std::memory_order_acquire);
    return std::vector<float>(levels_.begin(), levels_.begin() + n);
  }

 private:
  // A client's ports can be connected only once it is active: tried until both are.
  void ConnectWhenThere() {
    while (!quit_) {
      const char** names = jack_get_ports(client_, ("^" + source_ + ":").c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
      int connected = 0;
      for (int i = 0; names && names[i] && i < 2; ++i) {
        if (!jack_port_connected_to(ports_[i], names[i])) jack_connect(client_, names[i], jack_port_name(ports_[i]));
        if (jack_port_connected_to(ports_[i], names[i])) ++connected;
      }
      if (connected == 2) {
        // The source connects its own ports as it starts: look once that is done.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<std::string> found;
        for (int i = 0; i < 2; ++i) {
          found.push_back(names[i]);
          if (const char** peers = jack_port_get_all_connections(client_, jack_port_by_name(client_, names[i]))) {
            for (int p = 0; peers[p]; ++p) found.push_back(std::string(names[i]) + " > " + peers[p]);
            jack_free(peers);
          }
        }
        jack_free(names);
        std::lock_guard<std::mutex> lock(mutex_);
        connections_ = found;
        return;
      }
      if (names) jack_free(names);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  static int Process(jack_nframes_t frames, void* data) {
    auto* self = static_cast<JackAudioRecorder*>(data);
    const auto* left = static_cast<const float*>(jack_port_get_buffer(self->ports_[0], frames));
    const auto* right = static_cast<const float*>(jack_port_get_buffer(self->ports_[1], frames));
    size_t n = self->count_.load(std::memory_order_relaxed);
    if (jack_port_connected(self->ports_[0]) == 0) return 0;
    for (jack_nframes_t i = 0; i < frames && n < self->levels_.size(); ++i)
      self->levels_[n++] = std::abs(left[i]) + std::abs(right[i]);
    self->count_.store(n, std::memory_order_release);
    return 0;
  }

  std::string source_;
  jack_client_t* client_ = nullptr;
  jack_port_t* ports_[2] = {nullptr, nullptr};
  std::vector<float> levels_;
  std::atomic<size_t> count_{0};
  std::atomic<bool> quit_{false};
  std::thread watcher_;
  mutable std::mutex mutex_;
  std::vector<std::string> connections_;
};

}  // namespace tessello::testing
