// Measuring sound in tests: loudness and clipping of 16-bit PCM.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/audio.h"

namespace nv::test {

struct TSoundStats {
  double Rms = 0;      // 0..1 of full scale
  double Peak = 0;     // 0..1
  size_t Clipped = 0;  // samples at full scale
  size_t Samples = 0;
  double Seconds = 0;
};

inline TSoundStats Measure(const TPcm& aPcm) {
  TSoundStats s;
  double sum = 0;
  int peak = 0;
  for (int16_t v : aPcm.Samples) {
    sum += static_cast<double>(v) * v;
    peak = std::max(peak, std::abs(static_cast<int>(v)));
    if (v == 32767 || v == -32768) ++s.Clipped;
  }
  s.Samples = aPcm.Samples.size();
  if (!aPcm.Samples.empty()) s.Rms = std::sqrt(sum / static_cast<double>(aPcm.Samples.size())) / 32768.0;
  s.Peak = peak / 32768.0;
  if (aPcm.Rate > 0) s.Seconds = static_cast<double>(aPcm.Frames()) / aPcm.Rate;
  return s;
}

// Speech, not silence and not noise driven into the rails: some loudness, peaks below full scale.
inline bool IsSpeechLike(const TSoundStats& s) {
  return s.Rms > 0.01 && s.Peak > 0.05 && s.Clipped * 1000 <= s.Samples;
}

}  // namespace nv::test
