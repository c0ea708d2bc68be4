// Writing a zip archive part by part: parts copied as they are from another
// archive, and large parts streamed in and deflated on every core.
//
// The .xlsx writer uses it for the sheet parts, which are nearly all of a big
// workbook; deflating them on one core was most of the time of a save.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::workbook {

// A deflate stream made in pieces of about a megabyte, each compressed on a
// thread of its own and flushed to a byte boundary so that the pieces join
// into one stream; each piece is primed with the end of the one before, so
// the stream is hardly larger than one made in one go.
class ParallelDeflater {
 public:
  // sink receives the compressed bytes in order.
  ParallelDeflater(int level, std::function<void(std::string_view)> sink);
  ~ParallelDeflater();
  ParallelDeflater(const ParallelDeflater&) = delete;
  ParallelDeflater& operator=(const ParallelDeflater&) = delete;

  // The buffer to append uncompressed bytes to; call Pass() after appending.
  std::string& Buffer() { return pending_; }
  void Pass() {
    if (pending_.size() >= kPiece) Submit(false);
  }
  void Append(std::string_view s) {
    pending_ += s;
    Pass();
  }
  // Ends the stream (once; later calls do nothing); throws what a piece's
  // compression or the sink threw.
  void Finish();

  std::uint32_t Crc() const { return crc_; }
  std::uint64_t Size() const { return size_; }

 private:
  static constexpr std::size_t kPiece = 1 << 20;
  struct Done {
    std::string out;
    std::uint32_t crc;
    std::size_t inSize;
  };
  void Submit(bool last);
  void Drain(std::size_t keep);

  int level_;
  std::function<void(std::string_view)> sink_;
  std::string pending_;
  std::string dictionary_;  // the last 32 KiB before the pending piece
  std::deque<std::future<Done>> running_;
  std::size_t maxRunning_;
  std::uint32_t crc_ = 0;
  std::uint64_t size_ = 0;
  bool finished_ = false;
};

// A zip archive written to a file, without ZIP64: a part or an archive beyond
// 4 GiB, or more than 65,535 parts, is refused (ZipOut::TooLarge).
class ZipOut {
 public:
  struct TooLarge {};
  struct WriteFailed {};

  explicit ZipOut(const std::string& path);  // throws WriteFailed
  ~ZipOut();
  ZipOut(const ZipOut&) = delete;
  ZipOut& operator=(const ZipOut&) = delete;

  // A part whose (compressed) bytes are already known. dosTime/dosDate as
  // zip headers hold them.
  void AddRaw(const std::string& name, std::uint16_t method, std::uint32_t crc, std::uint64_t size,
              std::string_view data, std::uint16_t dosTime, std::uint16_t dosDate);
  // A deflated part whose bytes come from fill, which writes them into the
  // deflater it is given (and need not call Finish). Parts beyond 4 GiB are
  // found only once written: TooLarge then, and the file is not usable.
  void AddDeflated(const std::string& name, int level, std::uint16_t dosTime, std::uint16_t dosDate,
                   const std::function<void(ParallelDeflater&)>& fill);
  // Writes the central directory and closes the file.
  void Finish();

 private:
  struct Entry {
    std::string name;
    std::uint16_t method, time, date;
    std::uint32_t crc;
    std::uint64_t compressed, size, offset;
  };
  void Put(std::string_view bytes);
  void LocalHeader(const Entry& e);

  std::FILE* file_;
  std::vector<char> buffer_;
  std::uint64_t offset_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace kestrova::workbook
