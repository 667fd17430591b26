// The count pass of a conversion alone, on a file: how many lines the source has, counted the way
// the run counts them for its progress maximum (on two threads). run-benchmarks.sh times it
// beside `wc -l`.
#include <cstdio>
#include <exception>

#include "port/PosixFileSystem.h"
#include "source/SourceText.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sondrix-countpass SOURCE\n");
    return 2;
  }
  try {
    sondrix::TPosixFileSystem files;
    sondrix::TSourceText source(files);
    source.Open(argv[1]);
    std::printf("%lld\n", static_cast<long long>(source.CountRemainingLines()));
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "sondrix-countpass: %s\n", failure.what());
    return 1;
  }
}
