// The window's speaker: a square wave at the tone's pitch through SDL's audio, silent when there
// is no sound device (never an error), and every change of tone in the sound log.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "files/output_file.h"

namespace backends {

class SdlSpeaker {
 public:
  // sound false: the speaker stays silent and only the log records.
  SdlSpeaker(bool sound, std::shared_ptr<files::OutputFile> log);
  ~SdlSpeaker();
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  // A tone of hz (0 or less: silence); program_ms stamps the log's line.
  void SetTone(int hz, uint64_t program_ms);
  // The audio device is open only while tones sound and for a while after: an open device wakes
  // its thread for every buffer, silent or not, which would be most of an idle window's CPU.
  // Called while the program waits, it closes a device left silent long enough.
  void CloseWhenSilent();

 private:
  static void Fill(void* self, uint8_t* stream, int len);

  bool have_audio_ = false;
  uint32_t device_ = 0;  // SDL's audio device; 0: none open
  uint64_t silent_since_ = 0;
  std::atomic<int> tone_hz_{0};
  double phase_ = 0;
  std::shared_ptr<files::OutputFile> log_;
};

}  // namespace backends
