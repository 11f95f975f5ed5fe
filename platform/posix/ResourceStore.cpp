/*
 * Appends named blobs to a program file and finds them again by working backwards from its end.
 * Writing and loading begin alike: FindSignature and StoreEnd settle where the store ends, and
 * ReadTrailer accepts or refuses what stands there. WriteResourceStore then cuts the file back to
 * the store's start and appends bytes, index and trailer in that order, while LoadStoredResource
 * goes on through ReadIndex to the one blob asked for. The offsets and lengths of trailer and
 * index are checked against the store's bounds before a read relies on them.
 */
#include "platform/posix/ResourceStore.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace updater::platform {
namespace {

constexpr char kMagic[8] = {'V', 'L', 'M', 'R', 'R', 'S', 'R', 'C'};
// ReadTrailer refuses any other number, so a changed layout needs a new one here.
constexpr std::uint32_t kVersion = 1;
// 8 bytes of magic, two u32 and two u64: 8 + 4 + 4 + 8 + 8.
constexpr std::uint64_t kTrailerSize = 32;

struct Trailer {
  std::uint32_t count = 0;
  std::uint64_t storeStart = 0;
  std::uint64_t indexOffset = 0;
};

struct IndexEntry {
  std::string type;
  std::string name;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// Shifting puts the low byte first whatever the host's byte order: 0x01020304 is written as 04 03
// 02 01.
void PutU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutU64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads little-endian numbers and texts from a buffer, refusing to run past
// its end.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  bool U32(std::uint32_t& value) { return Number(value, 4); }
  bool U64(std::uint64_t& value) { return Number(value, 8); }
  bool Text(std::string& text, std::size_t length) {
    // at_ never passes the buffer's size, so this subtraction cannot wrap, whereas at_ + length
    // could overflow for a damaged length.
    if (length > bytes_.size() - at_) return false;
    text = bytes_.substr(at_, length);
    at_ += length;
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  template <typename T>
  bool Number(T& value, std::size_t width) {
    if (width > bytes_.size() - at_) return false;
    value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      // Widened to T before the shift, because an int cannot be shifted by up to 56 bits.
      value |= static_cast<T>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
    }
    at_ += width;
    return true;
  }

  // A reference, so the buffer must outlive the reader.
  const std::string& bytes_;
  std::size_t at_ = 0;
};

// Allocates the full size before reading, so a size taken from the file has to be bounded by the
// caller first. A short read returns false.
bool ReadAt(std::ifstream& file, std::uint64_t offset, std::uint64_t size, std::string& bytes) {
  bytes.assign(static_cast<std::size_t>(size), '\0');
  file.clear();  // a read that ran past the end before must not stop this one
  file.seekg(static_cast<std::streamoff>(offset));
  return static_cast<bool>(file.read(bytes.data(), static_cast<std::streamsize>(size)));
}

// Does not check bounds: the caller must hold at least at + width bytes.
std::uint64_t LittleEndian(const std::string& bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// Where the security directory entry of a Windows program lies in the file
// (the file offset and size of its certificate table), when the file is one.
std::optional<std::uint64_t> SecurityDirectoryAt(std::ifstream& file) {
  std::string dos;
  if (!ReadAt(file, 0, 64, dos) || dos.compare(0, 2, "MZ") != 0) return std::nullopt;
  // The DOS header keeps the file offset of the PE header at 0x3C.
  const std::uint64_t header = LittleEndian(dos, 0x3C, 4);
  std::string pe;
  // 26 bytes cover the 4-byte signature, the 20-byte COFF header and the 2-byte magic of the
  // optional header. The explicit length 4 keeps the two zero bytes in the comparison.
  if (!ReadAt(file, header, 26, pe) || pe.compare(0, 4, std::string("PE\0\0", 4)) != 0) {
    return std::nullopt;
  }
  const std::uint64_t optional = header + 24;
  const auto magic = LittleEndian(pe, 24, 2);
  // The data directories start 96 bytes into a PE32 optional header and 112 into a PE32+ one;
  // another magic adds 0 and is refused below.
  const std::uint64_t directories = optional + (magic == 0x10b ? 96 : magic == 0x20b ? 112 : 0);
  if (directories == optional) return std::nullopt;
  std::string count;
  // The number of directories stands just before them. The security entry has index 4, so at least
  // five are needed.
  if (!ReadAt(file, directories - 4, 4, count) || LittleEndian(count, 0, 4) <= 4) {
    return std::nullopt;
  }
  // With the PE header at 128, a PE32+ file has its directories at 128 + 24 + 112 = 264 and this
  // entry at 296.
  return directories + 4 * 8;
}

// A signed Windows program: an Authenticode signature, the certificate
// table, stands at the very end of the file, after everything it signs (the
// store included) and after up to 7 zero bytes that align it to 8.
struct Signature {
  std::uint64_t entry = 0;  // where its directory entry lies
  std::uint64_t table = 0;  // where the table starts
};

std::optional<Signature> FindSignature(std::ifstream& file, std::uint64_t fileSize) {
  const auto entry = SecurityDirectoryAt(file);
  std::string directory;
  if (!entry || !ReadAt(file, *entry, 8, directory)) return std::nullopt;
  // Unlike the other directories, this one holds a file offset rather than a virtual address.
  const std::uint64_t table = LittleEndian(directory, 0, 4);
  const std::uint64_t size = LittleEndian(directory, 4, 4);
  // Only a table reaching exactly to the file's end counts. The range is tested first so that the
  // subtraction cannot wrap.
  if (size == 0 || table > fileSize || fileSize - table != size) return std::nullopt;
  return Signature{*entry, table};
}

// The end of the store's part of the file: the file's end, or for a signed
// program where the trailer ends before the signature's alignment.
std::uint64_t StoreEnd(std::ifstream& file, std::uint64_t fileSize,
                       const std::optional<Signature>& signature) {
  if (!signature) return fileSize;
  // The trailer plus the longest padding, or less when the table starts nearer the file's
  // beginning.
  const std::uint64_t reach = std::min<std::uint64_t>(signature->table, kTrailerSize + 7);
  std::string tail;
  if (!ReadAt(file, signature->table - reach, reach, tail)) return signature->table;
  // Tries the trailer at each possible padding. One ending at 1003 before a table at 1008 is found
  // at padding 5, and 1003 is returned.
  for (std::uint64_t padding = 0; padding < 8 && padding + kTrailerSize <= reach; ++padding) {
    const auto trailerAt = static_cast<std::size_t>(reach - padding - kTrailerSize);
    if (std::memcmp(tail.data() + trailerAt, kMagic, sizeof kMagic) == 0) {
      return signature->table - padding;
    }
    // A byte that is not zero cannot be padding, so the trailer cannot lie further back.
    if (tail[static_cast<std::size_t>(reach - padding - 1)] != '\0') break;
  }
  return signature->table;
}

std::optional<Trailer> ReadTrailer(std::ifstream& file, std::uint64_t storeEnd) {
  if (storeEnd < kTrailerSize) return std::nullopt;
  std::string bytes;
  if (!ReadAt(file, storeEnd - kTrailerSize, kTrailerSize, bytes)) return std::nullopt;
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
  Reader reader(bytes);
  std::string magic;
  std::uint32_t version = 0;
  Trailer trailer;
  if (!reader.Text(magic, sizeof kMagic) || !reader.U32(version) || !reader.U32(trailer.count) ||
      !reader.U64(trailer.storeStart) || !reader.U64(trailer.indexOffset)) {
    return std::nullopt;
  }
  // The index ends where the trailer begins. The checks below keep storeStart <= indexOffset <=
  // indexEnd, on which the subtractions in ReadIndex depend.
  const std::uint64_t indexEnd = storeEnd - kTrailerSize;
  if (version != kVersion || trailer.storeStart > trailer.indexOffset || trailer.indexOffset > indexEnd) {
    return std::nullopt;
  }
  return trailer;
}

std::optional<std::vector<IndexEntry>> ReadIndex(std::ifstream& file, std::uint64_t storeEnd,
                                                 const Trailer& trailer) {
  // The 24 bytes below are an entry with empty type and name: two u32 lengths and two u64 numbers.
  const std::uint64_t indexSize = storeEnd - kTrailerSize - trailer.indexOffset;
  // Every entry takes at least 24 bytes, which bounds the count before
  // anything is reserved for it.
  if (trailer.count > indexSize / 24) return std::nullopt;
  std::string bytes;
  if (!ReadAt(file, trailer.indexOffset, indexSize, bytes)) return std::nullopt;
  Reader reader(bytes);
  std::vector<IndexEntry> entries(trailer.count);
  for (auto& entry : entries) {
    std::uint32_t typeLength = 0;
    std::uint32_t nameLength = 0;
    if (!reader.U32(typeLength) || !reader.Text(entry.type, typeLength) || !reader.U32(nameLength) ||
        !reader.Text(entry.name, nameLength) || !reader.U64(entry.offset) || !reader.U64(entry.size)) {
      return std::nullopt;
    }
    // Keeps each blob between the store's start and the index, comparing by subtraction because
    // offset + size could overflow.
    if (entry.offset < trailer.storeStart || entry.offset > trailer.indexOffset ||
        entry.size > trailer.indexOffset - entry.offset) {
      return std::nullopt;
    }
  }
  // Bytes left over mean that count and index disagree, and the whole index is refused.
  if (!reader.AtEnd()) return std::nullopt;
  return entries;
}

// Other bytes, Cyrillic letters among them, must match exactly.
bool SameIgnoringLatinCase(const std::string& left, const std::string& right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    char a = left[i];
    char b = right[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

std::optional<std::uint64_t> SizeOf(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  return static_cast<std::uint64_t>(size);
}

}  // namespace

bool WriteResourceStore(const std::string& path, const std::vector<StoredResource>& resources) {
  const auto originalSize = SizeOf(path);
  if (!originalSize) return false;
  std::uint64_t storeStart = *originalSize;
  std::optional<Signature> signature;
  {
    std::ifstream existing(path, std::ios::binary);
    if (!existing) return false;
    signature = FindSignature(existing, *originalSize);
    storeStart = StoreEnd(existing, *originalSize, signature);
    // Starting where the old store started replaces it instead of stacking a second one behind it.
    if (const auto trailer = ReadTrailer(existing, storeStart)) storeStart = trailer->storeStart;
  }
  // From here on the file is changed in place. The cut takes off the old store and, in a signed
  // program, the padding and signature too.
  if (storeStart != *originalSize) {
    std::error_code error;
    std::filesystem::resize_file(path, storeStart, error);
    if (error) return false;
  }
  // A new store breaks the signature over the old one: it goes, and its
  // directory entry with it, so that a signing tool meets an unsigned program.
  if (signature) {
    // Opening for both in and out keeps the content; out alone would truncate the file.
    std::fstream header(path, std::ios::binary | std::ios::in | std::ios::out);
    header.seekp(static_cast<std::streamoff>(signature->entry));
    if (!header.write(std::string(8, '\0').data(), 8)) return false;
  }

  // Appending starts at storeStart, now the file's end, which is why offset can be counted from
  // there.
  std::ofstream file(path, std::ios::binary | std::ios::app);
  if (!file) return false;
  std::string index;
  std::uint64_t offset = storeStart;
  for (const auto& resource : resources) {
    if (!file.write(resource.bytes.data(), static_cast<std::streamsize>(resource.bytes.size()))) {
      return false;
    }
    PutU32(index, static_cast<std::uint32_t>(resource.type.size()));
    index += resource.type;
    PutU32(index, static_cast<std::uint32_t>(resource.name.size()));
    index += resource.name;
    // With the store at 1000 and blobs of 10 and 20 bytes, the entries get 1000 and 1010, and the
    // index follows at 1030.
    PutU64(index, offset);
    PutU64(index, resource.bytes.size());
    offset += resource.bytes.size();
  }
  // The length is given because kMagic has no terminating zero.
  std::string trailer(kMagic, sizeof kMagic);
  PutU32(trailer, kVersion);
  PutU32(trailer, static_cast<std::uint32_t>(resources.size()));
  PutU64(trailer, storeStart);
  PutU64(trailer, offset);
  file.write(index.data(), static_cast<std::streamsize>(index.size()));
  file.write(trailer.data(), static_cast<std::streamsize>(trailer.size()));
  file.close();
  // A failed write leaves its mark on the stream, so this also covers the index, the trailer and
  // the flush done by close.
  return !file.fail();
}

// Returns the untouched default result when the file, the store or the name is missing. Of two
// entries with the same type and name the first wins.
LoadedResource LoadStoredResource(const std::string& path, const std::string& type,
                                  const std::string& name) {
  LoadedResource result;
  const auto fileSize = SizeOf(path);
  if (!fileSize) return result;
  std::ifstream file(path, std::ios::binary);
  if (!file) return result;
  const auto storeEnd = StoreEnd(file, *fileSize, FindSignature(file, *fileSize));
  const auto trailer = ReadTrailer(file, storeEnd);
  if (!trailer) return result;
  const auto entries = ReadIndex(file, storeEnd, *trailer);
  if (!entries) return result;
  for (const auto& entry : *entries) {
    if (SameIgnoringLatinCase(entry.type, type) && SameIgnoringLatinCase(entry.name, name)) {
      if (ReadAt(file, entry.offset, entry.size, result.bytes)) {
        result.failure = ResourceFailure::kNone;
      } else {
        result.failure = ResourceFailure::kNotLoaded;
        result.bytes.clear();
      }
      return result;
    }
  }
  return result;
}

std::optional<std::string> FindStoredResource(const std::string& path, const std::string& type,
                                              const std::string& name) {
  LoadedResource loaded = LoadStoredResource(path, type, name);
  if (loaded.failure != ResourceFailure::kNone) return std::nullopt;
  return std::move(loaded.bytes);
}

}  // namespace updater::platform
