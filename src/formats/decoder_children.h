#pragma once
// Decoding in limited child processes, so that a decoder library's fault
// costs one file and never the run: a crash, a hang or an allocation
// without end in the child is one failure with its line, and the next file
// goes on. Children are started on first need and kept for the next file
// (a folder of small files pays no process start per file), at most one for
// each decode running at once: one per job.
//
// Each decode's child has its address space limited to its own size plus
// what the decode weighs (the header's peakBytes), the picture handed back
// and a margin; its processor time to what a picture of the header's size
// may need, with the wall clock as a backstop for a decoder that waits
// instead of working; and its descriptors. A child
// is shut in by a seccomp filter once its libraries are loaded
// (decoder_child.h).
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "codec/reader_functions.h"
#include "core/file_owners.h"
#include "formats/child_messages.h"
#include "formats/decoder_starter.h"

namespace zelvane {

class DecoderProcess;

struct ChildLimits {
  // The processor time one decode may take: `cpu`, and `cpuPerMegapixel`
  // more for each million pixels its header claims (a header's read gets
  // `cpu`); a decode asked for with its reader's own figure per million
  // pixels (the table of readers') has that instead. Processor time, not
  // the clock's: a busy machine, which gives the child a share of a core,
  // never ends a sound decode.
  std::chrono::seconds cpu{3};
  std::chrono::milliseconds cpuPerMegapixel{500};
  // The wall clock's backstop, the start of a new child included: this many
  // times the processor time, for a decoder that waits for ever (a deadlock
  // among a library's threads) and so spends none.
  int wallPerCpu = 4;
  // Beyond what the decode weighs and the copy of its picture it hands
  // back: what a library holds besides, thread stacks, the memfd's pages
  // rounding.
  std::uint64_t marginBytes = std::uint64_t{64} << 20;
  // A child whose own size (its address space between decodes) has grown
  // by more than this since it started is replaced before the next decode:
  // no library's leak or fragmentation adds up over a long run.
  std::uint64_t mostGrowthBytes = std::uint64_t{256} << 20;
};

class DecoderChildren {
 public:
  // Children run `program` (the program's own file, as found at its start),
  // which hands its decoder child's command line (child_life.h) to
  // runDecoderChild.
  explicit DecoderChildren(std::string program, ChildLimits limits = {});
  // Every child killed and reaped. No decode may still run.
  ~DecoderChildren();
  DecoderChildren(const DecoderChildren&) = delete;
  DecoderChildren& operator=(const DecoderChildren&) = delete;

  // The picture the child program's decoder number `reader` makes of the
  // open file `file` (read from its start; the descriptor stays the
  // caller's), under `budget` (whose claim the caller has made: the child
  // gets the limits only), weighed by `header`, the header the budget
  // admitted: the child writes the picture into memory the program makes
  // for that size, and a picture that does not fit the header is refused.
  // A picture equals the one the decoder makes in process, metadata
  // included; its read notes are at most a few dozen lines, escaped
  // (child_messages.h). A decoder's failure comes back as it is. Else one
  // failure for the file:
  //   Damaged   "cannot be decoded: the decoder crashed (signal 11)"
  //             "cannot be decoded: the decoder was ended by signal 9" (from outside)
  //             "cannot be decoded: the decoder took more than 3 s of processor time"
  //             "cannot be decoded: the decoder stopped working" (no processor
  //               time for a second, not running: it waits for ever)
  //             "cannot be decoded: the decoder took longer than 12 s"
  //             "cannot be decoded: the decoder made a system call it may not make"
  //             "cannot be decoded: the decoder answered a picture other than its header"
  //   TooLarge  "cannot be decoded: the decoder needs more memory than 96 MB"
  //   Stopped   when `stop` was asked for (the child is killed at once)
  //   CannotRead when no child could be started.
  // Safe to call from several threads at once.
  // `cpuPerMegapixel`, when not 0, is the reader's own processor time for
  // each million pixels, in place of the limits'.
  [[nodiscard]] Result<Picture> decode(int reader, int file, const PictureHeader& header, const DecodeBudget& budget,
                                       const std::stop_token& stop = {},
                                       std::chrono::milliseconds cpuPerMegapixel = {});

  // The header the child program's header reader number `reader` reads of
  // the open file `file` of `fileBytes` bytes, under the limits of `budget`
  // and the child's: a library that decodes contained reads the header
  // contained too. Failures as decode's.
  [[nodiscard]] Result<PictureHeader> header(int reader, int file, std::uint64_t fileBytes, const DecodeBudget& budget,
                                             const std::stop_token& stop = {});

  // How many children are kept, idle, for the next decodes.
  std::size_t idleCount() const;

 private:
  // A child's answer that is neither a failure nor out of memory, with the
  // child: the caller keeps it when the answer adds up.
  struct Exchange {
    std::unique_ptr<DecoderProcess> child;
    ChildReply reply;
  };
  // `request` for `file` (and the picture's `memory`, or -1) answered by a
  // kept or new child, held to `allowance` bytes beyond its own size and
  // `cpuSeconds` of processor time.
  Result<Exchange> ask(ChildRequest request, int file, int memory, std::uint64_t allowance, std::uint64_t cpuSeconds,
                       const std::stop_token& stop);
  std::unique_ptr<DecoderProcess> takeIdle();
  void keep(std::unique_ptr<DecoderProcess> child);
  Result<std::unique_ptr<DecoderProcess>> startChild(std::chrono::steady_clock::time_point deadline,
                                                     std::uint64_t wallSeconds, int stopWake);

  DecoderStarter starter_;
  ChildLimits limits_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<DecoderProcess>> idle_;
};

}  // namespace zelvane
