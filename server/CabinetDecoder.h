// The cabinet decoder: libmspack's cabinet decompressor over the program's own file calls.
//
// libmspack reads the headers of a cabinet (CFHEADER, CFFOLDER, CFFILE) and decompresses its
// folders (stored, MSZIP, Quantum or LZX); this layer gives it the system it calls for files
// and memory: plain POSIX descriptors, the C heap. Every block written to an output file is
// reported to OnWritten, and every failing write, close or seek (of any file) to OnFailure with
// its errno, which the decoder also keeps until ClearFailure. A handler that throws stops the
// extraction; its exception leaves Extract. A decoder holds one cabinet at a time and owns it
// until it opens another or is destroyed; files are best extracted in the cabinet's order, as
// the decompressor then runs through each folder once.
#pragma once

#include <mspack.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <string>

namespace server {

class CabinetDecoder {
 public:
  // Called after each block of Bytes bytes written to an output file.
  using WrittenHandler = std::function<void(std::size_t Bytes)>;
  // Called when a write, close or seek fails, with its errno value.
  using FailureHandler = std::function<void(int Error)>;

  CabinetDecoder(WrittenHandler OnWritten, FailureHandler OnFailure);
  ~CabinetDecoder();
  CabinetDecoder(const CabinetDecoder&) = delete;
  CabinetDecoder& operator=(const CabinetDecoder&) = delete;

  // Reads the headers of the cabinet at Path. Returns MSPACK_ERR_OK or libmspack's error code:
  // MSPACK_ERR_OPEN when the file cannot be opened (see OpenError), MSPACK_ERR_SIGNATURE when
  // it is no cabinet, MSPACK_ERR_READ when it ends inside its headers, MSPACK_ERR_DATAFORMAT
  // when they are bad.
  int Open(const std::string& Path);
  // The cabinet read by Open; null before it succeeds. Owned by the decoder.
  const mscabd_cabinet* Cabinet() const { return cabinet_; }

  // Decompresses File (one of Cabinet()'s) into OutputPath, which it creates or empties.
  // Returns MSPACK_ERR_OK or libmspack's error code (MSPACK_ERR_OPEN: see OpenError).
  int Extract(const mscabd_file& File, const std::string& OutputPath);

  // The errno of the first failing write, close or seek since the last ClearFailure; 0 if none.
  int Failure() const { return failure_; }
  void ClearFailure() { failure_ = 0; }
  // The errno of the last file that could not be opened.
  int OpenError() const { return open_error_; }

 private:
  friend struct CabinetDecoderHooks;
  struct System {
    mspack_system calls;  // first: libmspack hands back &calls
    CabinetDecoder* owner;
  };

  void Written(std::size_t bytes);
  void Failed(int error);

  WrittenHandler on_written_;
  FailureHandler on_failure_;
  System system_{};
  mscab_decompressor* decompressor_ = nullptr;
  mscabd_cabinet* cabinet_ = nullptr;
  std::string path_;  // kept alive for libmspack, which holds its pointer
  int failure_ = 0;
  int open_error_ = 0;
  std::exception_ptr pending_;  // thrown by a handler, rethrown when libmspack returns
};

}  // namespace server
