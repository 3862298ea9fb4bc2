/*
 * Implements the BASS-style calls and the direct audio calls over one process-wide TPlayer.
 * BASS_StreamCreateFile decodes the MP3 at once and keeps the PCM under a handle. BASS_ChannelPlay
 * takes that PCM out and gives it to TPlayer::Play, which stops any running sound, opens a WAV
 * file or the live device through libao, and starts a thread that writes the samples in pieces.
 * FPlayLock serialises starts and stops; FLock guards the shared flags, counters and streams, and
 * FIdle waits on it.
 */
#include "platform/audio.h"

#include <ao/ao.h>
#include <mpg123.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace nv {

namespace {

// Kept per thread so BASS_ErrorGetCode reports the calling thread's last call even while other
// threads use the player.
thread_local int gLastError = BASS_OK;

// Sets the code and returns false, so a failing BASS call does both in one return. Calls that
// return a handle use the comma operator to return 0 instead.
bool Fail(int aCode) {
  gLastError = aCode;
  return false;
}

// The one player and the library state behind the BASS calls.
class TPlayer {
 public:
  // A function-local static built on first use; at exit its destructor stops the sound and shuts
  // libao down if it was started.
  static TPlayer& Get() {
    static TPlayer player;
    return player;
  }

  ~TPlayer() {
    Stop();
    std::lock_guard<std::mutex> lock(FLock);
    if (FAoStarted) ao_shutdown();
  }

  void EnsureAo() {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FAoStarted) {
      ao_initialize();
      FAoStarted = true;
    }
  }

  std::string Folder() {
    // The environment variable is read on every call, so it wins over the stored folder even when
    // it is set after SetFolder.
    const char* env = std::getenv("NV_AUDIO_OUT");
    if (env && *env) return env;
    std::lock_guard<std::mutex> lock(FLock);
    return FFolder;
  }
  void SetFolder(const std::string& aFolder) {
    std::lock_guard<std::mutex> lock(FLock);
    FFolder = aFolder;
  }

  // Stops the sound that plays and waits for its thread.
  void Stop() {
    std::lock_guard<std::mutex> serial(FPlayLock);
    StopLocked();
  }

  // Callers must hold FPlayLock. FLock is released before the join because the player thread takes
  // FLock between pieces and at its end, and joining while holding it would block forever. FStop
  // is cleared only once the thread has ended, so that thread cannot miss the stop, and the next
  // sound starts with FStop false.
  void StopLocked() {
    std::thread t;
    {
      std::lock_guard<std::mutex> lock(FLock);
      FStop = true;
      t = std::move(FThread);
    }
    if (t.joinable()) t.join();
    std::lock_guard<std::mutex> lock(FLock);
    FStop = false;
  }

  bool Play(TPcm aPcm, std::string& aErro, int& aCode) {
    // Checked before any lock or libao call, so an empty sound leaves the current playback
    // running.
    if (aPcm.Channels <= 0 || aPcm.Rate <= 0 || aPcm.Samples.empty()) {
      aErro = "没有可播放的声音";
      aCode = BASS_ERROR_FORMAT;
      return false;
    }
    EnsureAo();
    std::lock_guard<std::mutex> serial(FPlayLock);
    // Stopping first keeps one sound at a time, and the old thread has closed its WAV file before
    // a new file is named.
    StopLocked();
    ao_sample_format fmt;
    std::memset(&fmt, 0, sizeof fmt);
    fmt.bits = 16;
    fmt.rate = aPcm.Rate;
    fmt.channels = aPcm.Channels;
    fmt.byte_format = AO_FMT_LITTLE;
    const std::string folder = Folder();
    ao_device* dev = nullptr;
    std::string file;
    if (!folder.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      file = NewFileName(folder);
      const int wav = ao_driver_id("wav");
      if (wav >= 0) dev = ao_open_file(wav, file.c_str(), 1, &fmt, nullptr);
      if (!dev) {
        aErro = "无法写入声音文件：" + file;
        aCode = BASS_ERROR_FILEOPEN;
        return false;
      }
    } else {
      const int id = ao_default_driver_id();
      if (id >= 0) dev = ao_open_live(id, &fmt, nullptr);
      if (!dev) {
        aErro = "无法打开声音设备";
        aCode = BASS_ERROR_DRIVER;
        return false;
      }
    }
    // FPlaying is set before the thread exists, so a WaitIdle that follows Play cannot report idle
    // too early. Holding FLock while the thread is created also keeps Run from clearing FPlaying
    // before this returns.
    std::lock_guard<std::mutex> lock(FLock);
    FPlaying = true;
    if (!file.empty()) {
      FLastFile = file;
      ++FFilesWritten;
    }
    // The samples are moved into the thread. The device now belongs to the thread and is closed in
    // Run.
    FThread = std::thread([this, dev, pcm = std::move(aPcm)] { Run(dev, pcm); });
    return true;
  }

  bool WaitIdle(int aTimeoutMs) {
    std::unique_lock<std::mutex> lock(FLock);
    // Returns false only when the timeout ran out while a sound was still playing.
    return FIdle.wait_for(lock, std::chrono::milliseconds(aTimeoutMs), [this] { return !FPlaying; });
  }
  bool Playing() {
    std::lock_guard<std::mutex> lock(FLock);
    return FPlaying;
  }
  std::string LastFile() {
    std::lock_guard<std::mutex> lock(FLock);
    return FLastFile;
  }
  int FilesWritten() {
    std::lock_guard<std::mutex> lock(FLock);
    return FFilesWritten;
  }

  // The streams of the BASS calls.
  bool Inited() {
    std::lock_guard<std::mutex> lock(FLock);
    return FInited;
  }
  void SetInited(bool aOn) {
    std::lock_guard<std::mutex> lock(FLock);
    FInited = aOn;
    if (!aOn) FStreams.clear();
  }
  HSTREAM AddStream(TPcm aPcm, bool aAutoFree) {
    std::lock_guard<std::mutex> lock(FLock);
    // Handles start at 1 and only grow, so 0 stays free as the failure value of
    // BASS_StreamCreateFile.
    const HSTREAM h = ++FNextHandle;
    FStreams[h] = TStream{std::move(aPcm), aAutoFree};
    return h;
  }
  // The stream's sound; an auto-free stream is handed over (it ends with its playback).
  bool TakeStream(HSTREAM aHandle, TPcm& aOut) {
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FStreams.find(aHandle);
    if (it == FStreams.end()) return false;
    // An auto-free stream is erased here, so playing its handle a second time fails with
    // BASS_ERROR_HANDLE. Other streams are copied and can be played again until BASS_Free clears
    // them.
    if (it->second.AutoFree) {
      aOut = std::move(it->second.Pcm);
      FStreams.erase(it);
    } else {
      aOut = it->second.Pcm;
    }
    return true;
  }

 private:
  struct TStream {
    TPcm Pcm;
    bool AutoFree = false;
  };

  TPlayer() = default;

  std::string NewFileName(const std::string& aFolder) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    localtime_r(&ts.tv_sec, &tm);
    char name[96];
    int seq;
    {
      std::lock_guard<std::mutex> lock(FLock);
      seq = ++FSeq;
    }
    // Example: 123456789 ns into the second gives "-123-" as the millisecond field, and the fifth
    // file ends in "-5.wav". The sequence number keeps apart two names made within the same
    // millisecond.
    std::snprintf(name, sizeof name, "speech-%04d%02d%02d-%02d%02d%02d-%03ld-%d.wav", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ts.tv_nsec / 1000000, seq);
    std::string dir = aFolder;
    if (dir.back() != '/') dir += '/';
    return dir + name;
  }

  void Run(ao_device* aDev, const TPcm& aPcm) {
    // Small pieces, so a stop is heard at once on a sound card.
    const size_t chunk = static_cast<size_t>(aPcm.Channels) * 2048;
    size_t pos = 0;
    while (pos < aPcm.Samples.size()) {
      {
        std::lock_guard<std::mutex> lock(FLock);
        // FStop is read once per piece, so a stop waits for at most one piece to be written.
        if (FStop) break;
      }
      const size_t n = std::min(chunk, aPcm.Samples.size() - pos);
      char* bytes = reinterpret_cast<char*>(const_cast<int16_t*>(aPcm.Samples.data() + pos));
      if (ao_play(aDev, bytes, static_cast<uint_32>(n * sizeof(int16_t))) == 0) break;
      pos += n;
    }
    ao_close(aDev);  // a WAV file gets its final header here
    std::lock_guard<std::mutex> lock(FLock);
    // Cleared only after ao_close, so a waiter that sees idle also finds the WAV file complete.
    FPlaying = false;
    FIdle.notify_all();
  }

  std::mutex FPlayLock;  // one start or stop at a time
  std::mutex FLock;
  std::condition_variable FIdle;
  std::thread FThread;
  bool FStop = false;
  bool FPlaying = false;
  bool FAoStarted = false;
  bool FInited = false;
  std::string FFolder;
  std::string FLastFile;
  int FFilesWritten = 0;
  int FSeq = 0;
  HSTREAM FNextHandle = 0;
  std::map<HSTREAM, TStream> FStreams;
};

}  // namespace

uint32_t BASS_GetVersion() {
  return 0x02040000u;
}

bool BASS_Init(int aDevice, uint32_t aFreq, uint32_t, void*, void*) {
  // A device below -1 or a zero rate is refused; every other device number means the same default
  // output.
  if (aDevice < -1 || aFreq == 0) return Fail(BASS_ERROR_ILLPARAM);
  TPlayer& p = TPlayer::Get();
  if (p.Inited()) return Fail(14);  // BASS_ERROR_ALREADY
  p.EnsureAo();
  // Needs either a WAV folder or a libao default driver; the folder itself is neither created nor
  // checked here.
  if (p.Folder().empty() && ao_default_driver_id() < 0) return Fail(BASS_ERROR_DEVICE);
  p.SetInited(true);
  gLastError = BASS_OK;
  return true;
}

bool BASS_Free() {
  TPlayer& p = TPlayer::Get();
  // The sound is stopped even when the library was never initialised, before that error is
  // reported.
  p.Stop();
  if (!p.Inited()) return Fail(BASS_ERROR_INIT);
  p.SetInited(false);
  gLastError = BASS_OK;
  return true;
}

HSTREAM BASS_StreamCreateFile(bool aMem, const void* aFile, uint64_t aOffset, uint64_t aLength, uint32_t aFlags) {
  TPlayer& p = TPlayer::Get();
  if (!p.Inited()) return Fail(BASS_ERROR_INIT), 0;
  if (!aMem) return Fail(BASS_ERROR_FILEOPEN), 0;  // only memory blocks are used here
  if (!aFile || aLength == 0) return Fail(BASS_ERROR_ILLPARAM), 0;
  TPcm pcm;
  std::string err;
  if (!DecodeMp3(static_cast<const char*>(aFile) + aOffset, static_cast<size_t>(aLength), pcm, err))
    return Fail(BASS_ERROR_FILEFORM), 0;
  gLastError = BASS_OK;
  return p.AddStream(std::move(pcm), (aFlags & BASS_STREAM_AUTOFREE) != 0);
}

bool BASS_ChannelPlay(uint32_t aHandle, bool) {
  TPlayer& p = TPlayer::Get();
  if (!p.Inited()) return Fail(BASS_ERROR_INIT);
  TPcm pcm;
  if (!p.TakeStream(aHandle, pcm)) return Fail(BASS_ERROR_HANDLE);
  std::string err;
  int code = BASS_OK;
  // Play's own code, such as BASS_ERROR_DRIVER or BASS_ERROR_FILEOPEN, becomes the thread's last
  // error.
  if (!p.Play(std::move(pcm), err, code)) return Fail(code);
  gLastError = BASS_OK;
  return true;
}

int BASS_ErrorGetCode() {
  return gLastError;
}

bool DecodeMp3(const void* aData, size_t aLength, TPcm& aOut, std::string& aErro) {
  aOut = TPcm();
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
  int err = MPG123_OK;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) {
    aErro = "无法创建MP3解码器";
    return false;
  }
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  // Signed 16-bit at the stream's own rate and channels.
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t nRates = 0;
  mpg123_rates(&rates, &nRates);
  for (size_t i = 0; i < nRates; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  // The whole buffer is fed at once. The loop then reads until mpg123 asks for more input, which
  // here means the data is used up.
  bool ok = mpg123_open_feed(mh) == MPG123_OK &&
            mpg123_feed(mh, static_cast<const unsigned char*>(aData), aLength) == MPG123_OK;
  std::vector<unsigned char> buf(32768);
  while (ok) {
    size_t done = 0;
    const int r = mpg123_read(mh, buf.data(), buf.size(), &done);
    if (r == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, enc = 0;
      mpg123_getformat(mh, &rate, &channels, &enc);
      aOut.Rate = static_cast<int>(rate);
      aOut.Channels = channels;
    }
    if (done > 0) {
      const size_t n = done / sizeof(int16_t);
      const size_t at = aOut.Samples.size();
      aOut.Samples.resize(at + n);
      std::memcpy(aOut.Samples.data() + at, buf.data(), n * sizeof(int16_t));
    }
    if (r == MPG123_OK || r == MPG123_NEW_FORMAT) continue;
    if (r == MPG123_NEED_MORE || r == MPG123_DONE) break;
    ok = false;  // MPG123_ERR and the rest
  }
  if (!ok) aErro = std::string("MP3解码失败：") + mpg123_strerror(mh);
  mpg123_delete(mh);
  // Input that decodes without an error but yields no frames, such as bytes with no MPEG audio, is
  // turned into a failure here.
  if (ok && (aOut.Channels <= 0 || aOut.Frames() == 0)) {
    aErro = "数据中没有MP3声音";
    ok = false;
  }
  // On any failure the caller gets an empty TPcm, never part of a sound.
  if (!ok) aOut = TPcm();
  return ok;
}

bool AudioPlayPcm(TPcm aPcm, std::string& aErro, int* aCode) {
  int code = BASS_OK;
  const bool ok = TPlayer::Get().Play(std::move(aPcm), aErro, code);
  if (aCode) *aCode = code;
  return ok;
}

void AudioStop() {
  TPlayer::Get().Stop();
}

bool AudioWaitIdle(int aTimeoutMs) {
  return TPlayer::Get().WaitIdle(aTimeoutMs);
}

bool AudioPlaying() {
  return TPlayer::Get().Playing();
}

std::string AudioOutFolder() {
  return TPlayer::Get().Folder();
}

void SetAudioOutFolder(const std::string& aFolder) {
  TPlayer::Get().SetFolder(aFolder);
}

std::string AudioLastFile() {
  return TPlayer::Get().LastFile();
}

int AudioFilesWritten() {
  return TPlayer::Get().FilesWritten();
}

bool ReadWavFile(const std::string& aFile, TPcm& aOut) {
  aOut = TPcm();
  std::ifstream f(aFile, std::ios::binary);
  if (!f) return false;
  std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The header must hold 12 bytes: "RIFF", a size that is not checked, and "WAVE".
  if (data.size() < 12 || data.compare(0, 4, "RIFF") != 0 || data.compare(8, 4, "WAVE") != 0) return false;
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(uint8_t(data[at]) | uint8_t(data[at + 1]) << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  size_t pos = 12;
  int bits = 0;
  while (pos + 8 <= data.size()) {
    const std::string id = data.substr(pos, 4);
    size_t len = u32(pos + 4);
    const size_t body = pos + 8;
    if (id == "fmt " && body + 16 <= data.size()) {
      // PCM, plainly or as the extensible format with the PCM subformat (libao writes that).
      const uint32_t tag = u16(body);
      if (tag != 1 && !(tag == 0xFFFE && len >= 40 && body + 26 <= data.size() && u16(body + 24) == 1)) return false;
      aOut.Channels = static_cast<int>(u16(body + 2));
      aOut.Rate = static_cast<int>(u32(body + 4));
      bits = static_cast<int>(u16(body + 14));
    } else if (id == "data") {
      // A data chunk that comes before any fmt chunk, or one with other than 16 bits, is refused.
      if (bits != 16 || aOut.Channels <= 0) return false;
      // A length larger than the rest of the file is cut to what is there; an odd byte count drops
      // its last byte.
      len = std::min(len, data.size() - body);
      aOut.Samples.resize(len / 2);
      std::memcpy(aOut.Samples.data(), data.data() + body, aOut.Samples.size() * 2);
      return true;
    }
    // Chunk bodies are padded to an even length: a 7-byte chunk at 12 moves pos to 12 + 8 + 7 + 1
    // = 28.
    pos = body + len + (len & 1);
  }
  return false;
}

}  // namespace nv
