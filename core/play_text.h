// The speech entry of the main window (TNVMain.PlayText): the engine chosen by parameter "BT001"
// (value 2: 0 = the online service, any other number = the system's speech library), with its
// volume, speed, speaker and voice (values 3 to 6). It lives in the core so the headless client
// speaks too; a window only forwards to it. Runs on the calling thread and returns once playback
// has started; one sentence at a time across threads.
#pragma once

#include <string>

namespace nv {

class TBDAiHelper;

// False with the message (also logged) when nothing could be played.
bool PlayText(const std::string& aText, std::string* aErro = nullptr);

// The online engine (created on first use) and its end with the core.
TBDAiHelper* BDAiHelper();
void FreeBDAiHelper();

// The system speech library's part of PlayText: the text and voice in the ANSI code page, cut to
// 1023 and 249 bytes (never inside a character).
std::string AnsiCut(const std::string& aUtf8, size_t aMaxBytes);

}  // namespace nv
