// Checks made before an export opens anything: a destination must end at a
// regular file (or at nothing) and never at one of its own sources, and a
// source must be a regular file, asked with stat so that a pipe is refused
// at once instead of blocking the first read.
#include "destination.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The same number of links as the kernel follows before it answers ELOOP.
constexpr int kMaxLinksFollowed = 40;

kestro_status status_of_errno(int error) {
    if (error == ELOOP) return KESTRO_STATUS_SYMLINK_LOOP;
    if (error == ENOENT || error == ENOTDIR) return KESTRO_STATUS_NOT_FOUND;
    if (error == ENAMETOOLONG) return KESTRO_STATUS_TOO_LARGE;
    return KESTRO_STATUS_IO_ERROR;
}

std::string folder_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The link's target as a path usable from here: a relative target is read
// from the link's own folder.
bool read_link(const std::string &link, std::string *target) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (length < 0 || static_cast<size_t>(length) >= sizeof buffer) return false;
    const std::string read(buffer, static_cast<size_t>(length));
    *target = read.starts_with('/') ? read : folder_of(link) + read;
    return true;
}

// A name that is not there yet can be created only in a folder that is.
kestro_status check_folder_of(const std::string &path) {
    const std::string folder = folder_of(path);
    struct stat info;
    if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? KESTRO_STATUS_NO_SUCH_FOLDER : status_of_errno(errno);
    return S_ISDIR(info.st_mode) ? KESTRO_STATUS_OK : KESTRO_STATUS_NO_SUCH_FOLDER;
}

// Follows the links one by one, so that a link to a file not yet there still
// names the file to create. `info` holds the end's status when it exists;
// `linked` says whether a link was followed on the way.
kestro_status follow_links(std::string *path, bool *exists, bool *linked, struct stat *info) {
    for (int followed = 0; followed <= kMaxLinksFollowed; ++followed) {
        if (::lstat(path->c_str(), info) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) return status_of_errno(errno);
            *exists = false;
            return check_folder_of(*path);
        }
        if (!S_ISLNK(info->st_mode)) {
            *exists = true;
            return kestro_status_of_file_mode(info->st_mode);
        }
        *linked = true;
        if (!read_link(*path, path)) return KESTRO_STATUS_IO_ERROR;
    }
    return KESTRO_STATUS_SYMLINK_LOOP;
}

// The absolute path without links of a file that may not exist yet: its
// folder resolved, its name kept.
std::string resolved_path(const std::string &path) {
    if (char *whole = ::realpath(path.c_str(), nullptr); whole != nullptr) {
        std::string resolved(whole);
        std::free(whole);
        return resolved;
    }
    const std::string folder = folder_of(path);
    char *parent = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (parent == nullptr) return path;
    std::string resolved = std::string(parent) + "/" + path.substr(folder.size());
    std::free(parent);
    return resolved;
}

bool same_file(const std::string &target, bool exists, const struct stat &target_info, const char *source) {
    struct stat source_info;
    if (exists && ::stat(source, &source_info) == 0 && source_info.st_dev == target_info.st_dev &&
        source_info.st_ino == target_info.st_ino)
        return true;
    return resolved_path(target) == resolved_path(source);
}

}  // namespace

kestro_status app_export_check_destination(const char *destination, const char *const *source_paths,
                                           size_t source_count, app_export_target *out, size_t *out_source) {
    if (out != nullptr) *out = app_export_target{};
    if (out_source != nullptr) *out_source = SIZE_MAX;
    if (destination == nullptr || destination[0] == '\0' || out == nullptr ||
        (source_paths == nullptr && source_count > 0))
        return KESTRO_STATUS_INVALID_ARGUMENT;
    std::string path = destination;
    bool exists = false, linked = false;
    struct stat info {};
    if (kestro_status status = follow_links(&path, &exists, &linked, &info); status != KESTRO_STATUS_OK)
        return status;
    for (size_t i = 0; i < source_count; ++i) {
        if (source_paths[i] == nullptr || !same_file(path, exists, info, source_paths[i])) continue;
        if (out_source != nullptr) *out_source = i;
        return KESTRO_STATUS_SAME_AS_SOURCE;
    }
    if (path.size() >= sizeof out->path) return KESTRO_STATUS_TOO_LARGE;
    std::memcpy(out->path, path.c_str(), path.size() + 1);
    // A link that leads nowhere yet is still a name someone made: replacing
    // what it stands for is the user's call, as for a file.
    out->exists = exists || linked;
    return KESTRO_STATUS_OK;
}

kestro_status app_check_source_file(const char *path) {
    if (path == nullptr || path[0] == '\0') return KESTRO_STATUS_INVALID_ARGUMENT;
    struct stat info;
    if (::stat(path, &info) != 0) return status_of_errno(errno);
    return kestro_status_of_file_mode(info.st_mode);
}
