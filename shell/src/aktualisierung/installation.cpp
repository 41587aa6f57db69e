// The downloaded executable: out of its zip, then beside the running executable and renamed over it.

#include <sys/stat.h>
#include <zip.h>

#include <memory>

#include "aktualisierung/updater.h"
#include "rahmen/replace_file.h"

namespace vk::aktualisierung {

namespace {

// The first bytes of a zip local file header and of an ELF file.
constexpr std::string_view zip_magic = "PK\x03\x04";
constexpr std::string_view elf_magic = "\x7f" "ELF";

// zip_discard closes the archive without writing anything back.
struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

// Finds the single entry whose base name equals `name`, in any directory of the archive, and
// returns its whole content.
rahmen::Ergebnis<std::string> from_zip(const std::string& data, std::string_view name) {
  zip_error_t error;
  zip_error_init(&error);
  // The buffer source neither copies nor frees `data`, so `data` must outlive `archive`; it does,
  // since the caller holds it.
  zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
  if (!source) return rahmen::Fehler{"zip"};
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  zip_error_fini(&error);
  // A failed open leaves the source owned here, so it is freed; a successful open hands it to
  // `archive`.
  if (!archive) {
    zip_source_free(source);
    return rahmen::Fehler{"zip"};
  }
  std::optional<zip_uint64_t> found;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* entry_name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
    if (!entry_name) continue;
    std::string_view path(entry_name);
    const auto slash = path.rfind('/');
    // Only the last path component counts: "bin/app" and "app" both match the name "app".
    if ((slash == std::string_view::npos ? path : path.substr(slash + 1)) != name) continue;
    // Two candidates leave it open which one was meant.
    if (found) return rahmen::Fehler{"zip holds the executable twice"};
    found = static_cast<zip_uint64_t>(i);
  }
  if (!found) return rahmen::Fehler{"zip without the executable"};
  zip_stat_t stat;
  // The size must be known and at most `download_limit` before a buffer of that size is allocated.
  if (zip_stat_index(archive.get(), *found, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
      stat.size > download_limit) {
    return rahmen::Fehler{"zip entry"};
  }
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), *found, 0));
  if (!entry) return rahmen::Fehler{"zip entry"};
  std::string bytes(stat.size, '\0');
  // A short read counts as a failure rather than yielding a truncated program.
  if (zip_fread(entry.get(), bytes.data(), bytes.size()) != static_cast<zip_int64_t>(bytes.size())) {
    return rahmen::Fehler{"zip entry"};
  }
  return bytes;
}

}  // namespace

// A zip download is unpacked first; anything else is taken as it is. Either way, the result must
// begin with the ELF magic.
rahmen::Ergebnis<std::string> executable_from_download(std::string data, std::string_view name) {
  if (data.starts_with(zip_magic)) {
    auto unpacked = from_zip(data, name);
    // The unpacking error is passed on unchanged.
    if (!unpacked) return unpacked;
    data = std::move(unpacked.value());
  }
  // Whatever the signer signed, only a program for this system replaces the running one.
  if (!data.starts_with(elf_magic)) return rahmen::Fehler{"not an executable"};
  return data;
}

// The new bytes keep the current file's permission bits; the 0777 mask drops setuid, setgid and
// sticky.
rahmen::Status replace_executable(const std::filesystem::path& executable, std::string_view bytes) {
  struct stat current {};
  // stat follows symlinks, so a link to a regular file passes; a missing path or a non-regular
  // file fails with "path".
  if (::stat(executable.c_str(), &current) != 0 || !S_ISREG(current.st_mode)) return rahmen::Fehler{"path"};
  return rahmen::replace_file_whole(executable, bytes, current.st_mode & 0777);
}

}  // namespace vk::aktualisierung
