#pragma once
// libheif's HEVC and AV1 decoders as libheif plugins that decode on the
// caller's thread. libheif's own start threads of their own: one libde265
// worker for every coded picture (each tile of a grid), and dav1d a pool of
// one thread a processor; neither can be told otherwise through libheif. A
// decoder child decodes one file on one thread: the run's parallelism is its
// number of jobs, and a library's threads are where deadlocks and address
// space beyond a child's limit came from.
namespace zelvane {

// Once per process: libheif then picks these for HEVC and AV1 (they outrank
// its own), for every decode that names no decoder.
void registerOneThreadDecoders();

// The plugins' names as heif_decoding_options::decoder_id takes them.
inline constexpr char kOneThreadHevcId[] = "zelvane-libde265";
inline constexpr char kOneThreadAv1Id[] = "zelvane-dav1d";

}  // namespace zelvane
