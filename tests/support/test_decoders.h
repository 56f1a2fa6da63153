#pragma once
// The decoders of the tests' decoder child (decoder_child/), by the index a
// test asks for them with.
namespace zelvane {

// The header readers: kBmpDecoder's reads the size from the first eight
// bytes (two 32-bit numbers); kCrashingDecoder's and kHangingDecoder's
// misbehave as their decoders; the others have none.
enum TestDecoder : int {
  kJpegDecoder,
  kBmpDecoder,
  kCrashingDecoder,           // writes through a stray pointer
  kHangingDecoder,            // never returns, spinning
  kWaitingDecoder,            // never returns, waiting on its own thread
  kNappingDecoder,            // waits 1.5 s, then gives a picture
  kAllocatingDecoder,         // allocates and touches 8 MB after 8 MB
  kOpeningDecoder,            // opens /etc/hostname
  kSocketDecoder,             // makes an internet socket
  kForkingDecoder,            // forks
  kLimitRaisingDecoder,       // lifts its address-space limit
  kExecutingDecoder,          // runs /bin/true
  kDescriptorListingDecoder,  // its open descriptors, as warnings
  kThreadDecoder,             // sums the file's bytes on a thread of its own
  kPreparedDecoder,           // reads what prepare() opened before the sandbox
  kTestDecoderCount,
};

// Where the test child's prepare() leaves /dev/zero open.
inline constexpr int kPreparedDescriptor = 10;

}  // namespace zelvane
