// Source files are read with POSIX calls rather than the C library's streams:
// an open without O_NONBLOCK waits forever on a FIFO nobody writes, and only
// fstat on the descriptor that is read tells what was read.
#include "source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Large enough that the system call costs nothing, small enough that a
// cancel waits for no more than a few milliseconds of reading.
constexpr size_t kReadPiece = size_t{4} << 20;

// The modification time in nanoseconds: macOS names the field st_mtimespec, other systems st_mtim;
// tv_sec 2 and tv_nsec 5 give 2000000005.
int64_t modified_ns(const struct stat &status) {
#ifdef __APPLE__
    const struct timespec &time = status.st_mtimespec;
#else
    const struct timespec &time = status.st_mtim;
#endif
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The fingerprint is left 0 because it needs the file's bytes; app_source_read fills it in after
// reading, and app_source_check copies the expected one in before comparing.
kestro_source_identity identity_of(const struct stat &status) {
    return kestro_source_identity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
                                  static_cast<uint64_t>(status.st_size), modified_ns(status), 0};
}

// Closes the descriptor when it goes out of scope, so every early return in app_source_read and
// open_regular closes the file.
struct descriptor {
    int fd = -1;
    ~descriptor() {
        if (fd >= 0) close(fd);
    }
};

// O_NONBLOCK lets an open of a FIFO with no writer return at once instead of waiting. fstat runs
// on the opened descriptor, so the type checked is the type of what is read, even if the path is
// swapped meanwhile. Anything not regular gets the status its mode names.
kestro_status open_regular(const char *path, descriptor *file, struct stat *status) {
    file->fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file->fd < 0) return kestro_status_of_open_error(errno);
    if (fstat(file->fd, status) != 0) return KESTRO_STATUS_IO_ERROR;
    if (!S_ISREG(status->st_mode)) return kestro_status_of_file_mode(status->st_mode);
    return KESTRO_STATUS_OK;
}

// Reads exactly `size` bytes in pieces of at most kReadPiece, checking `cancel` before each piece;
// 10 MiB is read as 4, 4 and 2 MiB. A read interrupted by a signal is retried, and an early end of
// file counts as an error.
kestro_status read_all(int fd, uint8_t *data, size_t size, const SDL_AtomicInt *cancel) {
    size_t done = 0;
    while (done < size) {
        if (app_cancel_requested(cancel)) return KESTRO_STATUS_CANCELED;
        const size_t piece = size - done < kReadPiece ? size - done : kReadPiece;
        const ssize_t count = read(fd, data + done, piece);
        if (count < 0 && errno == EINTR) continue;
        // A file that shrinks while it is read is not the file that was measured.
        if (count <= 0) return KESTRO_STATUS_IO_ERROR;
        done += static_cast<size_t>(count);
    }
    return KESTRO_STATUS_OK;
}

// The state behind the cancelable stream. The bytes and the flag are borrowed, and `position`
// never exceeds `size`.
struct cancelable_memory {
    const uint8_t *data;
    size_t size;
    size_t position;
    const SDL_AtomicInt *cancel;
};

Sint64 SDLCALL memory_size(void *user) {
    return static_cast<Sint64>(static_cast<cancelable_memory *>(user)->size);
}

// Computes the target from the base that `whence` names; an overflow or a negative target fails
// and leaves the position alone. A target past the end is clamped: with size 100, SDL_IO_SEEK_END
// and offset 10, the target is 110 and the position becomes 100.
Sint64 SDLCALL memory_seek(void *user, Sint64 offset, SDL_IOWhence whence) {
    auto *memory = static_cast<cancelable_memory *>(user);
    const Sint64 base = whence == SDL_IO_SEEK_SET   ? 0
                        : whence == SDL_IO_SEEK_CUR ? static_cast<Sint64>(memory->position)
                                                    : static_cast<Sint64>(memory->size);
    Sint64 target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0) return SDL_SetError("seek out of range");
    memory->position =
        static_cast<size_t>(target) < memory->size ? static_cast<size_t>(target) : memory->size;
    return static_cast<Sint64>(memory->position);
}

// A raised cancel makes the read fail with an error status, so a reader that pulls its input piece
// by piece stops at its next piece. Because position never passes size, `left` cannot underflow. A
// short read reports end of file.
size_t SDLCALL memory_read(void *user, void *into, size_t size, SDL_IOStatus *status) {
    auto *memory = static_cast<cancelable_memory *>(user);
    if (app_cancel_requested(memory->cancel)) {
        *status = SDL_IO_STATUS_ERROR;
        return 0;
    }
    const size_t left = memory->size - memory->position;
    const size_t count = size < left ? size : left;
    if (count > 0) SDL_memcpy(into, memory->data + memory->position, count);
    memory->position += count;
    if (count < size) *status = SDL_IO_STATUS_EOF;
    return count;
}

// Frees only the state allocated in app_cancelable_memory_stream; the bytes belong to the caller.
bool SDLCALL memory_close(void *user) {
    SDL_free(user);
    return true;
}

}  // namespace

// `out` is cleared first, so every failure leaves it empty. A negative size, or one beyond
// SIZE_MAX on a 32-bit system, is refused before allocating. An empty file still gets a 1-byte
// buffer, so a null result means only that memory ran out.
kestro_status app_source_read(const char *path, const SDL_AtomicInt *cancel, app_source_bytes *out) {
    if (out != nullptr) *out = app_source_bytes{};
    if (path == nullptr || path[0] == '\0' || out == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    descriptor file;
    struct stat status {};
    if (kestro_status opened = open_regular(path, &file, &status); opened != KESTRO_STATUS_OK) return opened;
    if (status.st_size < 0 || static_cast<uint64_t>(status.st_size) > SIZE_MAX)
        return KESTRO_STATUS_TOO_LARGE;
    const auto size = static_cast<size_t>(status.st_size);
    auto *data = static_cast<uint8_t *>(SDL_malloc(size > 0 ? size : 1));
    if (data == nullptr) return KESTRO_STATUS_OUT_OF_MEMORY;
    if (kestro_status read = read_all(file.fd, data, size, cancel); read != KESTRO_STATUS_OK) {
        SDL_free(data);
        return read;
    }
    out->data = data;
    out->size = size;
    out->identity = identity_of(status);
    out->identity.fingerprint = kestro_fingerprint(data, size);
    return KESTRO_STATUS_OK;
}

// Clears the struct after freeing, so a second release frees null, which SDL_free ignores.
void app_source_bytes_release(app_source_bytes *bytes) {
    if (bytes == nullptr) return;
    SDL_free(bytes->data);
    *bytes = app_source_bytes{};
}

// stat follows the path as it stands now. The cheap fields are compared first, with the expected
// fingerprint copied in so that only device, inode, size and time decide. Then the whole file is
// read again and its fingerprint compared. Cancel and out-of-memory are passed through because
// they say nothing about the file; any other read failure counts as changed.
kestro_status app_source_check(const char *path, const kestro_source_identity *expected,
                               const SDL_AtomicInt *cancel) {
    if (path == nullptr || expected == nullptr) return KESTRO_STATUS_INVALID_ARGUMENT;
    struct stat status {};
    // Where the path leads now: a file moved away, deleted or put in its place is not the one added.
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return KESTRO_STATUS_SOURCE_CHANGED;
    kestro_source_identity now = identity_of(status);
    now.fingerprint = expected->fingerprint;
    if (!kestro_source_identity_equal(&now, expected)) return KESTRO_STATUS_SOURCE_CHANGED;
    // Same size and time can still hide other bytes (a copy with preserved times, a coarse clock).
    app_source_bytes bytes{};
    const kestro_status read = app_source_read(path, cancel, &bytes);
    if (read == KESTRO_STATUS_CANCELED || read == KESTRO_STATUS_OUT_OF_MEMORY) return read;
    const bool same = read == KESTRO_STATUS_OK && kestro_source_identity_equal(&bytes.identity, expected);
    app_source_bytes_release(&bytes);
    return same ? KESTRO_STATUS_OK : KESTRO_STATUS_SOURCE_CHANGED;
}

// If SDL_OpenIO fails, the state is freed here; otherwise memory_close frees it when the stream is
// closed.
SDL_IOStream *app_cancelable_memory_stream(const uint8_t *data, size_t size, const SDL_AtomicInt *cancel) {
    auto *memory = static_cast<cancelable_memory *>(SDL_malloc(sizeof(cancelable_memory)));
    if (memory == nullptr) return nullptr;
    *memory = cancelable_memory{data, size, 0, cancel};
    SDL_IOStreamInterface interface;
    SDL_INIT_INTERFACE(&interface);
    interface.size = memory_size;
    interface.seek = memory_seek;
    interface.read = memory_read;
    interface.close = memory_close;
    SDL_IOStream *stream = SDL_OpenIO(&interface, memory);
    if (stream == nullptr) SDL_free(memory);
    return stream;
}
