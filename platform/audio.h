// The audio library's calls (BASS 2.4 style) on libmpg123 and libao: an MP3 in memory is decoded
// whole when its stream is created and played on a player thread of its own, so a play call returns
// as soon as the sound has started. One player at a time: starting a sound (or BASS_Free) stops the
// one that plays.
//
// Where the sound goes: the system's default sound device (libao's default driver), or WAV files
// (libao's "wav" file driver) in a folder when one is set: env NV_AUDIO_OUT wins over
// SetAudioOutFolder (the client sets it from [Speech] "AudioOut"). Machines without a sound card,
// tests and CI hear the speech that way.
//
// Errors follow BASS: a call that fails returns false/0 and BASS_ErrorGetCode gives the code of the
// calling thread's last call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nv {

// BASS error codes used here.
enum : int {
  BASS_OK = 0,
  BASS_ERROR_MEM = 1,
  BASS_ERROR_FILEOPEN = 2,
  BASS_ERROR_DRIVER = 3,
  BASS_ERROR_HANDLE = 5,
  BASS_ERROR_FORMAT = 6,
  BASS_ERROR_INIT = 8,
  BASS_ERROR_ILLPARAM = 20,
  BASS_ERROR_DEVICE = 23,
  BASS_ERROR_FILEFORM = 41,
  BASS_ERROR_UNKNOWN = -1,
};

constexpr uint32_t BASS_STREAM_AUTOFREE = 0x40000;
using HSTREAM = uint32_t;

// 0x0204nnnn: version 2.4 (major in the high byte, minor in the next).
uint32_t BASS_GetVersion();
// aDevice -1: the default device. aFreq is the mixing rate BASS would use; streams here keep their
// own rate. Fails with BASS_ERROR_DEVICE when neither a sound device nor a WAV folder is available.
bool BASS_Init(int aDevice, uint32_t aFreq, uint32_t aFlags, void* aWin, void* aClsid);
// Stops what plays and frees the streams.
bool BASS_Free();
// aMem true: aFile points to aLength bytes of MP3 in memory (aOffset bytes in). Decodes them;
// BASS_ERROR_FILEFORM when they hold no MPEG audio.
HSTREAM BASS_StreamCreateFile(bool aMem, const void* aFile, uint64_t aOffset, uint64_t aLength, uint32_t aFlags);
// Starts the stream and returns at once.
bool BASS_ChannelPlay(uint32_t aHandle, bool aRestart);
int BASS_ErrorGetCode();

// 16-bit signed PCM, interleaved.
struct TPcm {
  int Rate = 0;
  int Channels = 0;
  std::vector<int16_t> Samples;
  size_t Frames() const { return Channels > 0 ? Samples.size() / static_cast<size_t>(Channels) : 0; }
};

// Decodes a whole MP3 in memory. False with a message when it holds no MPEG audio.
bool DecodeMp3(const void* aData, size_t aLength, TPcm& aOut, std::string& aErro);

// Plays PCM on the one player (stopping what plays) and returns once it has started. False with a
// message and the BASS code in aCode when no output could be opened.
bool AudioPlayPcm(TPcm aPcm, std::string& aErro, int* aCode = nullptr);
// Stops what plays.
void AudioStop();
// Waits until nothing plays; false when aTimeoutMs passed first.
bool AudioWaitIdle(int aTimeoutMs);
bool AudioPlaying();

// The WAV folder: NV_AUDIO_OUT when set, else the folder set here (empty: the sound device).
std::string AudioOutFolder();
void SetAudioOutFolder(const std::string& aFolder);
// The WAV file the player wrote last (empty when none) and how many it has written.
std::string AudioLastFile();
int AudioFilesWritten();

// Reads a 16-bit PCM WAV file (tests, inspection). False when it is not one.
bool ReadWavFile(const std::string& aFile, TPcm& aOut);

}  // namespace nv
