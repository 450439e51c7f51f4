#include "Platform/log/Log.h"

#include "Platform/files/SystemErrorText.h"
#include "Platform/json/Json.h"
#include "Platform/runloop/Clock.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvaneh {

namespace {

constexpr std::string_view kMask = "****";
// Names under which a password travels in forms, JSON and XML; a key that ends with one of
// them ("ftpPassword") is masked too.
constexpr std::array<std::string_view, 5> kPasswordNames{"password", "passwd", "pwd", "mdp", "motdepasse"};

// The log is used by everything, possibly while the process exits: its state is never
// destroyed. Recursive so that an observer may itself log.
struct State {
    std::recursive_mutex mutex;
    int fd = -1;
    std::filesystem::path file;
    bool echo = true;
    std::function<void(const std::string&)> observer;
};

State& state() {
    static auto* instance = new State;
    return *instance;
}

struct Secrets {
    std::mutex mutex;
    std::vector<std::string> texts; // longest first, so that a secret containing another goes whole
};

Secrets& secrets() {
    static auto* instance = new Secrets;
    return *instance;
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), lower);
    return result;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':';
}

bool endsWithPasswordName(std::string_view loweredName) {
    return std::any_of(kPasswordNames.begin(), kPasswordNames.end(),
                       [&](std::string_view name) { return loweredName.ends_with(name); });
}

std::string replaceAll(std::string_view text, std::string_view what) {
    std::string result;
    std::size_t pos = 0;
    for (auto found = text.find(what); found != std::string_view::npos; found = text.find(what, pos)) {
        result.append(text.substr(pos, found - pos)).append(kMask);
        pos = found + what.size();
    }
    result.append(text.substr(pos));
    return result;
}

// "scheme://user:password@host": the password may hold '@' or ':', so the last '@' of the
// address ends it. An address ends at white space or at a quote or bracket around it.
std::string maskUrlPasswords(std::string_view text) {
    std::string result;
    std::size_t pos = 0;
    for (auto scheme = text.find("://"); scheme != std::string_view::npos; scheme = text.find("://", pos)) {
        auto start = scheme + 3;
        auto end = start;
        while (end < text.size() && !isSpace(text[end]) && text[end] != '"' && text[end] != '\'' &&
               text[end] != '<' && text[end] != '>') {
            ++end;
        }
        auto address = text.substr(start, end - start);
        auto at = address.rfind('@');
        auto colon = address.find(':');
        if (at != std::string_view::npos && colon != std::string_view::npos && colon > 0 && colon + 1 < at &&
            address.substr(0, colon).find_first_of("/?#") == std::string_view::npos) {
            result.append(text.substr(pos, start + colon + 1 - pos)).append(kMask);
            pos = start + at;
        } else {
            result.append(text.substr(pos, end - pos));
            pos = end;
        }
    }
    result.append(text.substr(pos));
    return result;
}

// "Authorization: Basic ..." (also "Proxy-Authorization", and a quoted JSON header name):
// everything to the end of the line.
std::string maskAuthorizationHeaders(std::string_view text) {
    static constexpr std::string_view kHeader = "authorization";
    auto low = lowered(text);
    std::string result;
    std::size_t pos = 0;
    for (auto found = low.find(kHeader, pos); found != std::string::npos; found = low.find(kHeader, pos)) {
        auto j = found + kHeader.size();
        if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
            ++j;
        }
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) {
            ++j;
        }
        if (j >= text.size() || text[j] != ':') {
            result.append(text.substr(pos, j - pos));
            pos = j;
            continue;
        }
        result.append(text.substr(pos, j + 1 - pos)).append(" ").append(kMask);
        auto lineEnd = text.find_first_of("\r\n", j);
        pos = lineEnd == std::string_view::npos ? text.size() : lineEnd;
    }
    result.append(text.substr(pos));
    return result;
}

// "password=...&" in a query or form body: the value runs to '&' or white space.
std::string maskFormFields(std::string_view text) {
    auto low = lowered(text);
    std::string result;
    std::size_t pos = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t valueStart = std::string::npos;
        for (auto name : kPasswordNames) {
            if (std::string_view(low).substr(i).starts_with(name) && i + name.size() < text.size() &&
                text[i + name.size()] == '=') {
                valueStart = i + name.size() + 1;
                break;
            }
        }
        if (valueStart == std::string::npos) {
            ++i;
            continue;
        }
        auto valueEnd = valueStart;
        while (valueEnd < text.size() && text[valueEnd] != '&' && !isSpace(text[valueEnd])) {
            ++valueEnd;
        }
        if (valueEnd > valueStart) {
            result.append(text.substr(pos, valueStart - pos)).append(kMask);
            pos = valueEnd;
        }
        i = valueEnd;
    }
    result.append(text.substr(pos));
    return result;
}

// "password": "..." in JSON, also when that JSON is itself escaped inside a string
// (\"password\":\"...\"). A non-text value (a number) is masked too.
std::string maskJsonMembers(std::string_view text) {
    auto low = lowered(text);
    std::string result;
    std::size_t pos = 0;
    for (std::size_t quote = text.find('"'); quote != std::string_view::npos;
         quote = text.find('"', quote + 1)) {
        if (quote < pos) {
            continue;
        }
        // A key: an opening quote, a name, a closing quote (each quote maybe escaped).
        bool escaped = quote > 0 && text[quote - 1] == '\\';
        auto nameEnd = quote + 1;
        while (nameEnd < text.size() && isNameChar(text[nameEnd]) && text[nameEnd] != ':') {
            ++nameEnd;
        }
        auto closing = nameEnd;
        if (escaped) {
            if (closing + 1 >= text.size() || text[closing] != '\\' || text[closing + 1] != '"') {
                continue;
            }
            ++closing;
        } else if (closing >= text.size() || text[closing] != '"') {
            continue;
        }
        if (!endsWithPasswordName(std::string_view(low).substr(quote + 1, nameEnd - quote - 1))) {
            continue;
        }
        auto j = closing + 1;
        while (j < text.size() && isSpace(text[j])) {
            ++j;
        }
        if (j >= text.size() || text[j] != ':') {
            continue;
        }
        ++j;
        while (j < text.size() && isSpace(text[j])) {
            ++j;
        }
        std::size_t valueStart = j;
        std::size_t valueEnd = j;
        if (escaped && text.substr(j).starts_with("\\\"")) {
            valueStart = j + 2;
            auto end = text.find("\\\"", valueStart);
            valueEnd = end == std::string_view::npos ? text.size() : end;
        } else if (!escaped && j < text.size() && text[j] == '"') {
            valueStart = j + 1;
            valueEnd = valueStart;
            while (valueEnd < text.size() && text[valueEnd] != '"') {
                valueEnd += text[valueEnd] == '\\' ? 2 : 1;
            }
            valueEnd = std::min(valueEnd, text.size());
        } else {
            while (valueEnd < text.size() && text[valueEnd] != ',' && text[valueEnd] != '}' &&
                   text[valueEnd] != ']' && !isSpace(text[valueEnd]) && text[valueEnd] != '\\') {
                ++valueEnd;
            }
        }
        if (valueEnd > valueStart) {
            result.append(text.substr(pos, valueStart - pos)).append(kMask);
            pos = valueEnd;
            quote = valueEnd > 0 ? valueEnd - 1 : 0;
        }
    }
    result.append(text.substr(pos));
    return result;
}

// <password>...</password> (any case, attributes allowed, "<ftpPassword>" too), and the
// property-list form <key>password</key><string>...</string>.
std::string maskXmlElements(std::string_view text) {
    auto low = lowered(text);
    std::string result;
    std::size_t pos = 0;
    for (auto open = text.find('<'); open != std::string_view::npos; open = text.find('<', open + 1)) {
        if (open < pos) {
            continue;
        }
        auto nameEnd = open + 1;
        while (nameEnd < text.size() && isNameChar(text[nameEnd])) {
            ++nameEnd;
        }
        std::string_view name = std::string_view(low).substr(open + 1, nameEnd - open - 1);
        auto tagEnd = text.find('>', nameEnd);
        if (name.empty() || tagEnd == std::string_view::npos || text[tagEnd - 1] == '/' ||
            (nameEnd < text.size() && text[nameEnd] != '>' && !isSpace(text[nameEnd]))) {
            continue;
        }
        std::size_t contentStart = tagEnd + 1;
        if (name == "key") {
            auto keyEnd = low.find("</key>", contentStart);
            if (keyEnd == std::string::npos ||
                !endsWithPasswordName(std::string_view(low).substr(contentStart, keyEnd - contentStart))) {
                continue;
            }
            auto afterKey = keyEnd + 6;
            while (afterKey < text.size() && isSpace(text[afterKey])) {
                ++afterKey;
            }
            if (!std::string_view(low).substr(afterKey).starts_with("<string>")) {
                continue;
            }
            name = "string";
            contentStart = afterKey + 8;
        } else if (!endsWithPasswordName(name)) {
            continue;
        }
        auto contentEnd = low.find("</" + std::string(name), contentStart);
        if (contentEnd == std::string::npos) {
            contentEnd = text.find('<', contentStart);
        }
        if (contentEnd == std::string::npos) {
            contentEnd = text.size();
        }
        if (contentEnd > contentStart) {
            result.append(text.substr(pos, contentStart - pos)).append(kMask);
            pos = contentEnd;
            open = contentEnd - 1;
        }
    }
    result.append(text.substr(pos));
    return result;
}

// The forms a secret takes once encoded in a URL, in JSON or in XML.
std::vector<std::string> encodedForms(const std::string& secret) {
    std::vector<std::string> forms{secret};
    std::string percent;
    for (unsigned char c : secret) {
        if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
            percent += static_cast<char>(c);
        } else {
            static constexpr char hex[] = "0123456789ABCDEF";
            percent += '%';
            percent += hex[c >> 4];
            percent += hex[c & 0x0F];
        }
    }
    forms.push_back(percent);
    auto json = Json(secret).dump(-1, ' ', false, Json::error_handler_t::replace);
    forms.push_back(json.substr(1, json.size() - 2));
    std::string xml;
    for (char c : secret) {
        switch (c) {
        case '&':
            xml += "&amp;";
            break;
        case '<':
            xml += "&lt;";
            break;
        case '>':
            xml += "&gt;";
            break;
        case '"':
            xml += "&quot;";
            break;
        case '\'':
            xml += "&apos;";
            break;
        default:
            xml += c;
        }
    }
    forms.push_back(xml);
    return forms;
}

std::string timestamp() {
    auto clock = Clock::current();
    auto now = clock ? clock->wallNow() : std::chrono::system_clock::now();
    auto seconds = std::chrono::floor<std::chrono::seconds>(now);
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now - seconds).count();
    std::time_t time = std::chrono::system_clock::to_time_t(seconds);
    std::tm local{};
    ::localtime_r(&time, &local);
    std::array<char, 64> buffer{};
    auto length = std::strftime(buffer.data(), buffer.size(), "%Y-%m-%d %H:%M:%S", &local);
    std::array<char, 8> fraction{};
    std::snprintf(fraction.data(), fraction.size(), ".%03d", static_cast<int>(milliseconds));
    return std::string(buffer.data(), length) + fraction.data();
}

int openLogFile(const std::filesystem::path& file) {
    return ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Keeps the log at a few files of bounded size: "orvaneh.log", then ".1" (the most recent) to
// ".3". Several processes append to the same file; the one that rotates holds flock on the
// full file while it renames, and every writer follows the name to the new file before its
// next line. A line written into a file just renamed stays there: nothing is lost.
void rotateIfFull(State& log, std::size_t incoming) {
    struct stat opened {};
    struct stat named {};
    const bool current =
        ::fstat(log.fd, &opened) == 0 && ::stat(log.file.c_str(), &named) == 0 && sameFile(opened, named);
    if (current && static_cast<std::uintmax_t>(opened.st_size) + incoming <= Log::kRotationSize) {
        return;
    }
    if (current && ::flock(log.fd, LOCK_EX) == 0) {
        // Another process may have rotated while this one waited for the lock.
        if (::stat(log.file.c_str(), &named) == 0 && sameFile(opened, named) &&
            static_cast<std::uintmax_t>(named.st_size) + incoming > Log::kRotationSize) {
            for (int index = Log::kRotatedFiles - 1; index >= 1; --index) {
                const auto from = log.file.string() + "." + std::to_string(index);
                const auto to = log.file.string() + "." + std::to_string(index + 1);
                ::rename(from.c_str(), to.c_str());
            }
            ::rename(log.file.c_str(), (log.file.string() + ".1").c_str());
        }
        ::flock(log.fd, LOCK_UN);
    }
    const int fd = openLogFile(log.file);
    if (fd >= 0) {
        ::close(log.fd);
        log.fd = fd;
    }
}

void writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        auto written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return; // nowhere left to report a failing log
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace

std::string Log::mask(std::string_view text) {
    std::string result(text);
    {
        auto& registered = secrets();
        std::lock_guard lock(registered.mutex);
        for (const auto& secret : registered.texts) {
            if (result.find(secret) != std::string::npos) {
                result = replaceAll(result, secret);
            }
        }
    }
    result = maskAuthorizationHeaders(result);
    result = maskUrlPasswords(result);
    result = maskFormFields(result);
    result = maskJsonMembers(result);
    return maskXmlElements(result);
}

void Log::write(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    std::string stamped = timestamp() + " " + mask(line);
    std::string withNewline = stamped + "\n";

    auto& log = state();
    std::lock_guard lock(log.mutex);
    if (log.echo) {
        writeAll(STDERR_FILENO, withNewline);
    }
    if (log.fd >= 0) {
        rotateIfFull(log, withNewline.size());
        // One write per line with O_APPEND: lines from other processes never interleave inside ours.
        writeAll(log.fd, withNewline);
    }
    if (log.observer) {
        // A copy: the observer may replace itself while it runs.
        auto observer = log.observer;
        observer(stamped);
    }
}

void Log::setFile(const std::filesystem::path& file) {
    auto& log = state();
    std::lock_guard lock(log.mutex);
    if (log.fd >= 0) {
        ::close(log.fd);
        log.fd = -1;
    }
    log.file = file;
    if (file.empty()) {
        return;
    }
    log.fd = openLogFile(file);
    if (log.fd < 0) {
        auto message =
            "Impossible d'ouvrir le journal « " + file.string() + " » : " + systemErrorText(errno) + "\n";
        writeAll(STDERR_FILENO, message);
    }
}

void Log::setEchoToStderr(bool echo) {
    auto& log = state();
    std::lock_guard lock(log.mutex);
    log.echo = echo;
}

void Log::setObserver(std::function<void(const std::string&)> observer) {
    auto& log = state();
    std::lock_guard lock(log.mutex);
    log.observer = std::move(observer);
}

void Log::registerSecret(const std::string& secret) {
    if (secret.size() < 3) {
        return;
    }
    auto& registered = secrets();
    std::lock_guard lock(registered.mutex);
    for (auto& form : encodedForms(secret)) {
        if (std::find(registered.texts.begin(), registered.texts.end(), form) == registered.texts.end()) {
            registered.texts.push_back(std::move(form));
        }
    }
    std::stable_sort(registered.texts.begin(), registered.texts.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

} // namespace orvaneh
