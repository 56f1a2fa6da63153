#pragma once
// The decoders of the tests' decoder child (decoder_child/), by the index a
// test asks for them with.
namespace zelvane {

// The header readers: kBmpDecoder's reads the size from the first eight
// bytes (two 32-bit numbers); kCrashingDecoder's and kHangingDecoder's
// misbehave as their decoders; the others have none. A "lying" decoder
// sends its forged answer on the socket itself, then waits for ever.
enum TestDecoder : int {
  kJpegDecoder,
  kBmpDecoder,
  kCrashingDecoder,           // writes through a stray pointer
  kHangingDecoder,            // never returns, spinning
  kWaitingDecoder,            // never returns, waiting on its own thread
  kNappingDecoder,            // works in spurts for 1.5 s, then gives a picture
  kAllocatingDecoder,         // allocates and touches 8 MB after 8 MB
  kOpeningDecoder,            // opens /etc/hostname
  kSocketDecoder,             // makes an internet socket
  kForkingDecoder,            // forks
  kLimitRaisingDecoder,       // lifts its address-space limit
  kExecutingDecoder,          // runs /bin/true
  kDescriptorListingDecoder,  // its open descriptors, as warnings
  kThreadDecoder,             // sums the file's bytes on a thread of its own
  kPreparedDecoder,           // reads what prepare() opened before the sandbox
  // A child taken over by its file, as the program must expect it:
  kLargerPictureDecoder,  // answers a 32767 x 32767 picture, whatever the header
  kHeldMemoryDecoder,     // answers a 1 x 1 picture while it keeps the memory mapped
  kOwnMemoryDecoder,      // makes a memfd of its own
  kGrowingMemoryDecoder,  // writes past the end of the memory the program gave
  kNoteFloodDecoder,      // a 1 x 1 picture with 100000 warnings
  kEscapingNoteDecoder,   // a warning of two lines with a terminal escape
  kTestDecoderCount,
};

// Where a decoding child holds the memory the program made for its picture.
inline constexpr int kPictureMemoryDescriptor = 5;

// Where the test child's prepare() leaves /dev/zero open.
inline constexpr int kPreparedDescriptor = 10;

}  // namespace zelvane
