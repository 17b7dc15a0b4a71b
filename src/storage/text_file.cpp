// Text files on POSIX descriptors: a created file is written to a temporary name and renamed over
// the old one when closed.
#include "storage/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "control/errors.h"
#include "platform/output_file.h"

namespace vandara::rt {

namespace {
constexpr size_t kReadChunk = 8192;
constexpr size_t kWriteChunk = size_t{256} * 1024;  // a created file's lines written at a time

// Writes all of it, going on after interruptions; false with errno set otherwise.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The permissions a newly created file would get.
mode_t defaultMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The runtime's error for a system error; false, for returning.
bool setSystemError(int errnoValue) {
    // A text file on a read-only disk, or one that is a directory, is denied as DOS denies it.
    const int code = errnoValue == EROFS || errnoValue == EISDIR ? err::kAccessDenied : systemErrorCode(errnoValue);
    if (code == err::kIoError)
        setError(code, standardErrorText(code) + " - " + std::strerror(errnoValue));
    else
        setError(code);
    return false;
}
}  // namespace

TextFile::~TextFile() {
    if (created_ && std::uncaught_exceptions() > unwinding_)
        abandon();
    else
        close();
}

bool TextFile::fail(int errnoValue) { return setSystemError(errnoValue); }

std::optional<std::string> readSmallFile(const std::string& path, size_t limit) {
    // Without O_NONBLOCK a FIFO nobody writes would hold the open forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        setSystemError(errno);
        return std::nullopt;
    }
    std::optional<std::string> text;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        setSystemError(errno);
    } else if (!S_ISREG(st.st_mode)) {
        setError(err::kNotRegularFile);
    } else if (static_cast<uint64_t>(st.st_size) > limit) {
        setError(err::kFileTooLarge);
    } else {
        // One byte more than allowed tells a file that grew meanwhile.
        std::string bytes(limit + 1, '\0');
        size_t got = 0;
        for (;;) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                setSystemError(errno);
                break;
            }
            got += static_cast<size_t>(n);
            if (n == 0 || got == bytes.size()) {
                if (got > limit) {
                    setError(err::kFileTooLarge);
                } else {
                    bytes.resize(got);
                    text = std::move(bytes);
                    clearError();
                }
                break;
            }
        }
    }
    ::close(fd);
    return text;
}

bool TextFile::open(const std::string& path) {
    close();
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    writable_ = fd >= 0;
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(EISDIR);
    }
    fd_ = fd;
    unwinding_ = std::uncaught_exceptions();
    clearError();
    return true;
}

bool TextFile::create(const std::string& path) {
    close();
    // A linked bulletin is replaced where the link points, also when that file is not there yet;
    // but only a link of this program's user or root is followed.
    const platform::OutputPath out = platform::outputPath(path);
    if (!out.refused.empty()) {
        setError(err::kLinkRefused, platform::refusalText(path, out.refused));
        return false;
    }
    const std::string& target = out.path;
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return fail(errno);
    struct stat old {};
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : defaultMode();
    ::fchmod(fd, mode);
    fd_ = fd;
    writable_ = true;
    created_ = true;
    failed_ = false;
    target_ = target;
    temporary_ = std::move(temporary);
    unwinding_ = std::uncaught_exceptions();
    eof_ = true;
    clearError();
    return true;
}

bool TextFile::fillBuffer() {
    char chunk[kReadChunk];
    for (;;) {
        const ssize_t n = ::pread(fd_, chunk, sizeof chunk, readOffset_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        readOffset_ += n;
        buffer_.append(chunk, static_cast<size_t>(n));
        return n > 0;
    }
}

std::optional<std::string> TextFile::readLine() {
    if (!isOpen()) {
        setError(err::kFileNotOpen);
        return std::nullopt;
    }
    clearError();
    // Only the bytes that came since the last look are searched, so a long line reads in time
    // proportional to its length.
    size_t searched = 0;
    size_t lf;
    while ((lf = buffer_.find('\n', searched)) == std::string::npos) {
        searched = buffer_.size();
        if (created_ || !fillBuffer()) {
            if (errorCode() != 0) return std::nullopt;
            if (buffer_.empty()) {
                eof_ = true;
                return std::nullopt;
            }
            std::string last = std::move(buffer_);
            buffer_.clear();
            if (last.back() == '\r') last.pop_back();  // a CR LF cut short at the end
            return last;
        }
    }
    std::string line = buffer_.substr(0, lf);
    buffer_.erase(0, lf + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool TextFile::appendLine(std::string_view line) {
    if (!isOpen()) {
        setError(err::kFileNotOpen);
        return false;
    }
    if (failed_) {
        setError(failedCode_, failedText_);
        return false;
    }
    if (!writable_) return fail(EACCES);
    if (created_) {
        gathered_.append(line).append("\r\n");
        clearError();
        return gathered_.size() < kWriteChunk || writeGathered();
    }
    std::string bytes(line);
    bytes += "\r\n";
    const off_t before = ::lseek(fd_, 0, SEEK_END);
    if (writeAll(fd_, bytes)) {
        clearError();
        return true;
    }
    const int reason = errno;
    // Take the partial line back; if even that fails, the error below still tells of the write.
    if (before >= 0 && ::ftruncate(fd_, before) != 0) errno = reason;
    return fail(reason);
}

// A created file's gathered lines to the disk. A failure is kept: the file will not replace the
// old one, and every later write and the close report it.
bool TextFile::writeGathered() {
    const bool written = writeAll(fd_, gathered_);
    const int reason = errno;
    gathered_.clear();
    if (written) return true;
    fail(reason);
    failed_ = true;
    failedCode_ = errorCode();
    failedText_ = errorText();
    return false;
}

void TextFile::abandon() {
    if (fd_ >= 0) ::close(fd_);
    if (created_) ::unlink(temporary_.c_str());
    fd_ = -1;
    created_ = false;
    buffer_.clear();
    gathered_.clear();
    readOffset_ = 0;
    eof_ = false;
}

bool TextFile::close() {
    if (!isOpen()) {
        clearError();
        return true;
    }
    if (!created_) {
        const bool ok = ::close(fd_) == 0 || errno == EINTR;
        const int reason = errno;
        fd_ = -1;
        abandon();
        if (!ok) return fail(reason);
        clearError();
        return true;
    }
    if (!failed_ && !gathered_.empty()) writeGathered();
    if (failed_) {
        abandon();
        setError(failedCode_, failedText_);
        return false;
    }
    // The data must be on disk before the name moves to it, or a crash could leave an empty file.
    const bool synced = ::fsync(fd_) == 0;
    const int syncReason = errno;
    const bool closed = ::close(fd_) == 0;
    const int closeReason = errno;
    fd_ = -1;
    if (!synced || !closed) {
        abandon();
        return fail(synced ? closeReason : syncReason);
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int reason = errno;
        abandon();
        return fail(reason);
    }
    created_ = false;
    abandon();
    clearError();
    return true;
}

}  // namespace vandara::rt
