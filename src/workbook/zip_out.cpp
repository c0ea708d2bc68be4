/*
 * Writes a zip archive: entries are either given as finished bytes (AddRaw) or deflated while the
 * caller produces them (AddDeflated), and Finish ends the archive with the central directory.
 * ParallelDeflater cuts a deflated entry into pieces, compresses them on separate threads, and
 * writes the results in order so they join into one raw deflate stream. Each piece is primed with
 * up to the last 32 KiB of the bytes before it, so cutting costs little compression. ZipOut keeps
 * the running file offset and the list of entries, which Finish needs. Sizes and offsets are
 * 32-bit with no zip64, so anything at or beyond 4 GiB throws TooLarge.
 */
#include "workbook/zip_out.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <thread>

namespace kestrova::workbook {
namespace {

constexpr std::size_t kWindow = 32768;  // what deflate can refer back to

struct DeflateFailed : std::runtime_error {
  DeflateFailed() : std::runtime_error("deflate") {}
};

// One piece as raw deflate data: ended with a sync flush (byte aligned, not
// final) unless it is the last.
std::string DeflatePiece(const std::string& in, const std::string& dictionary, int level, bool last) {
  z_stream z{};
  // A window of -15 gives raw deflate with no zlib header or trailer, which is what a zip entry
  // holds.
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw DeflateFailed();
  // Frees the stream on every exit, including the throws below.
  struct End {
    z_stream* z;
    ~End() { deflateEnd(z); }
  } end{&z};
  // The dictionary lets this piece refer back to the bytes before it; it is empty for the first
  // piece, which then starts cold.
  if (!dictionary.empty() &&
      deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()), static_cast<uInt>(dictionary.size())) != Z_OK)
    throw DeflateFailed();
  // Sized so that a single deflate call always has room; the extra 16 bytes are left for the
  // flush.
  std::string out(deflateBound(&z, static_cast<uLong>(in.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  // A sync flush must take all the input and leave some space; a full buffer could mean output was
  // cut off.
  if ((last && rc != Z_STREAM_END) || (!last && (rc != Z_OK || z.avail_in != 0 || z.avail_out == 0)))
    throw DeflateFailed();
  out.resize(out.size() - z.avail_out);
  return out;
}

// Zip fields are little-endian, so 0x04034b50 in 4 bytes comes out as 50 4b 03 04.
void PutLe(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

ParallelDeflater::ParallelDeflater(int level, std::function<void(std::string_view)> sink)
    : level_(level), sink_(std::move(sink)) {
  // One piece compressing per core, and one more in hand while the caller
  // makes the next.
  maxRunning_ = std::max(1u, std::thread::hardware_concurrency()) + 1;
  pending_.reserve(kPiece + (kPiece >> 2));
}

// Waits for every piece still running, so no thread outlives the object; results and errors are
// dropped here.
ParallelDeflater::~ParallelDeflater() {
  for (auto& f : running_)
    if (f.valid()) f.wait();
}

void ParallelDeflater::Submit(bool last) {
  // The piece leaves with the bytes; the caller goes on in a fresh buffer.
  std::string piece;
  piece.reserve(kPiece + (kPiece >> 2));
  piece.swap(pending_);
  std::string dictionary = std::move(dictionary_);
  // The next dictionary is the stream's last 32 KiB. For example, a 32,768-byte dictionary plus a
  // 1,000-byte piece gives 33,768 bytes, and the first 1,000 are then erased.
  std::string next = piece.size() >= kWindow ? piece.substr(piece.size() - kWindow) : dictionary + piece;
  if (next.size() > kWindow) next.erase(0, next.size() - kWindow);
  dictionary_ = std::move(next);
  const int level = level_;
  // The task owns its piece and dictionary, so the caller can fill pending_ again at once.
  running_.push_back(std::async(std::launch::async, [piece = std::move(piece), dictionary = std::move(dictionary),
                                                     level, last]() {
    const std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size())));
    return Done{DeflatePiece(piece, dictionary, level, last), crc, piece.size()};
  }));
  // At most maxRunning_ - 1 pieces stay in flight; the last piece waits for all of them.
  Drain(last ? 0 : maxRunning_ - 1);
}

// Takes results strictly in submission order, so output order matches input order even when later
// pieces finish first.
void ParallelDeflater::Drain(std::size_t keep) {
  while (running_.size() > keep) {
    Done done = running_.front().get();  // rethrows a failed piece
    running_.pop_front();
    // crc32_combine needs the second part's length to join the running CRC with this piece's CRC.
    crc_ = static_cast<std::uint32_t>(crc32_combine(crc_, done.crc, static_cast<z_off_t>(done.inSize)));
    size_ += done.inSize;
    sink_(done.out);
  }
}

void ParallelDeflater::Finish() {
  // Guards against a second call, which would append another final block.
  if (finished_) return;
  finished_ = true;
  Submit(true);
}

ZipOut::ZipOut(const std::string& path) : file_(std::fopen(path.c_str(), "wb")), buffer_(1 << 20) {
  if (!file_) throw WriteFailed();
  // The buffer must be set before any write; 1 MiB means fewer write calls.
  std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
}

ZipOut::~ZipOut() {
  if (file_) std::fclose(file_);
}

void ZipOut::Put(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) throw WriteFailed();
  // offset_ becomes the entry offsets and, in AddDeflated, the compressed size.
  offset_ += bytes.size();
}

namespace {

// From "version needed" to the extra field's length: the same in an entry's
// local header and in its central directory record.
void PutEntryFields(std::string& h, std::uint16_t method, std::uint16_t time, std::uint16_t date, std::uint32_t crc,
                    std::uint64_t compressed, std::uint64_t size, std::size_t nameLength) {
  PutLe(h, 20, 2);  // version needed: deflate
  PutLe(h, 0, 2);   // flags
  PutLe(h, method, 2);
  PutLe(h, time, 2);
  PutLe(h, date, 2);
  PutLe(h, crc, 4);
  PutLe(h, compressed, 4);
  PutLe(h, size, 4);
  PutLe(h, nameLength, 2);
  PutLe(h, 0, 2);  // extra field
}

}  // namespace

void ZipOut::LocalHeader(const Entry& e) {
  std::string h;
  PutLe(h, 0x04034b50, 4);
  PutEntryFields(h, e.method, e.time, e.date, e.crc, e.compressed, e.size, e.name.size());
  h += e.name;
  Put(h);
}

void ZipOut::AddRaw(const std::string& name, std::uint16_t method, std::uint32_t crc, std::uint64_t size,
                    std::string_view data, std::uint16_t dosTime, std::uint16_t dosDate) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  // 0xFFFFFFFF is the zip64 marker and 65,535 entries is the limit of the 16-bit count fields, so
  // both are rejected.
  if (size >= kMax || data.size() >= kMax || offset_ >= kMax || entries_.size() >= 65535) throw TooLarge();
  entries_.push_back(Entry{name, method, dosTime, dosDate, crc, data.size(), size, offset_});
  LocalHeader(entries_.back());
  Put(data);
}

void ZipOut::AddDeflated(const std::string& name, int level, std::uint16_t dosTime, std::uint16_t dosDate,
                         const std::function<void(ParallelDeflater&)>& fill) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  if (offset_ >= kMax || entries_.size() >= 65535) throw TooLarge();
  // The header is written with the sizes left open and written again once
  // they are known.
  Entry e{name, 8, dosTime, dosDate, 0, 0, 0, offset_};
  LocalHeader(e);
  const std::uint64_t start = offset_;
  ParallelDeflater deflater(level, [this](std::string_view bytes) { Put(bytes); });
  fill(deflater);
  deflater.Finish();
  e.crc = deflater.Crc();
  e.size = deflater.Size();
  e.compressed = offset_ - start;
  if (e.size >= kMax || e.compressed >= kMax) throw TooLarge();
  const std::uint64_t end = offset_;
  // Flushes before seeking so buffered bytes land first. The rewritten header has the same length,
  // so it overwrites exactly the old one.
  if (std::fflush(file_) != 0 || std::fseek(file_, static_cast<long>(e.offset), SEEK_SET) != 0) throw WriteFailed();
  offset_ = e.offset;
  LocalHeader(e);
  if (std::fflush(file_) != 0 || std::fseek(file_, static_cast<long>(end), SEEK_SET) != 0) throw WriteFailed();
  offset_ = end;
  entries_.push_back(e);
}

void ZipOut::Finish() {
  // One record for each entry in the order added, then the end record pointing back here.
  const std::uint64_t directory = offset_;
  for (const Entry& e : entries_) {
    std::string h;
    PutLe(h, 0x02014b50, 4);
    PutLe(h, 20, 2);  // made by: MS-DOS attributes, version 2.0
    PutEntryFields(h, e.method, e.time, e.date, e.crc, e.compressed, e.size, e.name.size());
    PutLe(h, 0, 2);  // comment
    PutLe(h, 0, 2);  // disk
    PutLe(h, 0, 2);  // internal attributes
    PutLe(h, 0, 4);  // external attributes
    PutLe(h, e.offset, 4);
    h += e.name;
    Put(h);
  }
  const std::uint64_t size = offset_ - directory;
  if (offset_ >= std::numeric_limits<std::uint32_t>::max()) throw TooLarge();
  std::string end;
  PutLe(end, 0x06054b50, 4);
  PutLe(end, 0, 4);  // disks
  // Entries on this disk, then the total; they are the same for a single-disk archive.
  PutLe(end, entries_.size(), 2);
  PutLe(end, entries_.size(), 2);
  PutLe(end, size, 4);
  PutLe(end, directory, 4);
  PutLe(end, 0, 2);  // comment
  Put(end);
  std::FILE* f = file_;
  // Cleared before fclose so the destructor cannot close the file twice, even if fclose fails.
  file_ = nullptr;
  if (std::fclose(f) != 0) throw WriteFailed();
}

}  // namespace kestrova::workbook
