#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace orvaneh {

// The system's log: plain French lines, no levels, each prefixed with the local date and time
// ("2026-12-06 10:31:02.123 "). Lines go to stderr (unless turned off) and to the log file.
// The file rotates: past kRotationSize it becomes "<file>.1", the older ones ".2" and ".3",
// the oldest is dropped; processes sharing the file agree through flock.
//
// Secrets never reach the log: every line is masked first. Passwords in URLs
// ("ftp://jean:secret@host" → "ftp://jean:****@host"), Authorization headers, password-like
// form fields, JSON members and XML elements are hidden, and so is every text registered with
// registerSecret wherever it appears. Thread-safe.
class Log {
public:
    static constexpr std::uintmax_t kRotationSize = 1024 * 1024;
    static constexpr int kRotatedFiles = 3;

    static void write(std::string_view line);

    // Appends to this file from now on (created owner-only). An empty path stops file logging.
    static void setFile(const std::filesystem::path& file);
    static void setEchoToStderr(bool echo);
    // Extra receiver of every (masked, timestamped) line; tests use it. Empty to remove.
    static void setObserver(std::function<void(const std::string&)> observer);

    // From now on, this text is masked wherever it appears (ignored when shorter than 3).
    static void registerSecret(const std::string& secret);
    // The masking applied to each line.
    static std::string mask(std::string_view text);
};

} // namespace orvaneh
