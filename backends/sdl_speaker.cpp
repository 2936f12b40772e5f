#include "backends/sdl_speaker.h"

#include <SDL.h>

#include <cmath>
#include <string>

#include "backends/stderr_capture.h"

namespace backends {
namespace {

constexpr int kSampleRate = 44100;
constexpr uint64_t kAudioLingerMs = 3000;  // an audio device left open after the last tone

}  // namespace

SdlSpeaker::SdlSpeaker(bool sound, std::shared_ptr<files::OutputFile> log) : log_(std::move(log)) {
  if (sound) {
    StderrCapture quiet;  // sound libraries complain on stderr when there is no sound card
    have_audio_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
}

SdlSpeaker::~SdlSpeaker() {
  if (device_) SDL_CloseAudioDevice(device_);
}

void SdlSpeaker::SetTone(int hz, uint64_t program_ms) {
  if (hz > 0 && !device_ && have_audio_) {
    StderrCapture quiet;  // sound libraries complain on stderr when there is no sound card
    SDL_AudioSpec want{}, have{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &SdlSpeaker::Fill;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_) SDL_PauseAudioDevice(device_, 0);
  }
  if (hz <= 0) silent_since_ = SDL_GetTicks64();
  if (tone_hz_.exchange(hz) == hz) return;
  if (log_) files::LogSoundChange(*log_, program_ms, hz);
}

void SdlSpeaker::CloseWhenSilent() {
  if (device_ && tone_hz_.load() == 0 && SDL_GetTicks64() - silent_since_ >= kAudioLingerMs) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
}

// SDL's audio thread asks for the next samples.
void SdlSpeaker::Fill(void* self, uint8_t* stream, int len) {
  auto* s = static_cast<SdlSpeaker*>(self);
  auto* out = reinterpret_cast<int16_t*>(stream);
  const int samples = len / 2;
  const int hz = s->tone_hz_.load();
  for (int i = 0; i < samples; ++i) {
    if (hz <= 0) {
      out[i] = 0;
      continue;
    }
    s->phase_ += static_cast<double>(hz) / kSampleRate;
    if (s->phase_ >= 1.0) s->phase_ -= std::floor(s->phase_);
    out[i] = s->phase_ < 0.5 ? 6000 : -6000;
  }
}

}  // namespace backends
