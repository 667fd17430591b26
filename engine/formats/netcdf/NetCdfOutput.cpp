#include "formats/netcdf/NetCdfOutput.h"

#include "formats/netcdf/NetCdfLibraries.h"
#include "formats/netcdf/NetCdfWriter.h"
#include "layouts/StationLayout.h"

namespace sondrix {

TNetCdfOutput::TNetCdfOutput(TFileSystem& files, TNetCdfSettings settings)
    : Writer(std::make_unique<TWriter>(files, std::move(settings))) {}

TNetCdfOutput::~TNetCdfOutput() = default;

void TNetCdfOutput::Open(const std::string& targetPath) {
  if (!LibraryHold.owns_lock()) LibraryHold = std::unique_lock(NetCdfLibraries());
  Writer->Open(targetPath);
}

void TNetCdfOutput::Begin(const TStationLayout& layout, const TCruise& cruise) {
  Writer->Begin(layout.Description(), cruise);
}

TRecordSink& TNetCdfOutput::Records() {
  return *Writer;
}

std::unique_ptr<TChunkSink> TNetCdfOutput::NewChunkSink(std::size_t sourceBytes) {
  return Writer->NewChunkSink(sourceBytes);
}

void TNetCdfOutput::WriteOut(const TChunkSink* chunk) {
  if (chunk != nullptr) Writer->WriteOut(static_cast<const TNetCdfChunk&>(*chunk));
}

void TNetCdfOutput::Close(bool sync) {
  Writer->Close(sync);
  if (LibraryHold.owns_lock()) LibraryHold.unlock();
}

std::int64_t TNetCdfOutput::FieldNotices() const {
  return Writer ? Writer->FieldNotices() : 0;
}

unsigned TNetCdfOutput::BusyThreads() const {
  return Writer ? Writer->PackThreads() : 0;
}

void TNetCdfOutput::SetWritesAtOnce(bool atOnce) {
  if (atOnce) Writer->PackOnCallers();
}

bool TNetCdfOutput::HelpOnce() {
  return Writer->HelpOnce();
}

void TNetCdfOutput::Discard() {
  Writer->Discard();
  if (LibraryHold.owns_lock()) LibraryHold.unlock();
}

}  // namespace sondrix
