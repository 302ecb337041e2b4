#pragma once
// The program's own files, readable by the user alone: the data folder holds the user's name and
// e-mail, and until a keyring takes them an older file's tokens. On Linux folders are 0700 and
// files 0600; on Windows the per-user profile already keeps other accounts out.

#include <cstdio>
#include <filesystem>

namespace mrv {

// Creates `dir` and any missing parents; `dir` itself, new or old, becomes the owner's alone.
// Throws std::filesystem::filesystem_error when it cannot be created.
void ensure_private_dir(const std::filesystem::path& dir);

// Makes an existing file or folder the owner's alone; nothing happens when it does not exist.
void make_private(const std::filesystem::path& path) noexcept;

// Opens `file` for writing from its start ("wb"), readable and writable by the owner alone, also
// when it existed before. With `exclusive` it fails when `file` exists (or is a link). Null with
// errno set on failure.
std::FILE* open_private(const std::filesystem::path& file, bool exclusive = false);
// Opens `file` for appending ("ab"), created if missing, readable and writable by the owner alone.
// Null with errno set on failure.
std::FILE* append_private(const std::filesystem::path& file);

// Forces what was written to `file` onto the disk, not only into the system's cache; 0 when done.
int sync_to_disk(std::FILE* file);

}  // namespace mrv
