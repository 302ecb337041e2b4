#pragma once
// An exclusive lock on a file, held by the operating system for the life of this object: it ends
// with the process, so a crash never leaves a stale lock behind. The holder writes its process id
// into the file, so that a refused process can say who holds it. Two objects on one file exclude
// each other also within one process.

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace mrv {

class FileLock {
public:
    // Tries once, without waiting; the file is created (readable by its owner only) if missing.
    explicit FileLock(const std::filesystem::path& path);
    // Tries again while another holder keeps it, for at most `patience`.
    FileLock(const std::filesystem::path& path, std::chrono::milliseconds patience);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return held_; }
    // False when the file could not be opened or created at all: then nobody holds it.
    bool opened() const { return handle_ != -1; }
    // The process id the holder wrote; 0 when it cannot be read. Meaningful when not held.
    long long holder() const { return holder_; }

private:
    // One source per system: opening the file into handle_, one attempt at the lock, and the
    // process ids in the file.
    void open_file(const std::filesystem::path& path);
    bool try_lock();
    long long read_holder() const;
    void write_own_id();
    void close_file();

    bool held_ = false;
    long long holder_ = 0;
    std::intptr_t handle_ = -1;  // the open file: a descriptor, or a HANDLE on Windows
};

}  // namespace mrv
