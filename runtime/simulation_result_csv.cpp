// The csv result writer: streams one line per output point; a failed write or close is
// reported when the file is completed.
#include "simulation_result_csv.h"

#include <cerrno>
#include <cstring>

#include "rtclock.h"
#include "simulation_runtime.h"

namespace {

// A column name between double quotes, a quote inside it doubled, and the separator.
void writeQuotedName(FILE* f, const char* name) {
  std::fputc('"', f);
  for (const char* p = name; *p; ++p) {
    if (*p == '"') std::fputc('"', f);
    std::fputc(*p, f);
  }
  std::fputs("\",", f);
}

}  // namespace

simulation_result_csv::simulation_result_csv(const char* filename, long numpoints)
    : simulation_result(filename, numpoints),
      columns(text_columns(*globalData)),
      outFile(std::fopen(filename, "w")) {
  if (outFile == nullptr) {
    throw SimulationResultFileOpenException(ksv::formatted(
        "Error, couldn't create output file: [%s] because of %s", filename, std::strerror(errno)));
  }
  std::fputs("\"time\",", outFile);
  for (const result_column& c : columns) writeQuotedName(outFile, c.info->name);
  std::fputc('\n', outFile);
  noteWriteError();
}

// Errors are sticky on the stream; the first one's cause is kept for the message.
void simulation_result_csv::noteWriteError() {
  if (writeErrno == 0 && std::ferror(outFile)) writeErrno = errno != 0 ? errno : EIO;
}

simulation_result_csv::~simulation_result_csv() {
  if (outFile == nullptr) return;
  rt_tick(RT_CLOCK_OUTPUT);
  std::fclose(outFile);
  rt_accumulate(RT_CLOCK_OUTPUT);
}

void simulation_result_csv::emit() {
  storeExtrapolationData();
  rt_tick(RT_CLOCK_OUTPUT);
  std::fprintf(outFile, "%.16g,", globalData->timeValue);
  for (const result_column& c : columns) {
    if (c.kind == result_column::Real)
      std::fprintf(outFile, "%.16g,", c.real());
    else
      std::fprintf(outFile, "%i,", c.integer());
  }
  std::fputc('\n', outFile);
  noteWriteError();
  rt_accumulate(RT_CLOCK_OUTPUT);
}

void simulation_result_csv::finish() {
  if (outFile == nullptr) return;
  rt_tick(RT_CLOCK_OUTPUT);
  std::fflush(outFile);
  noteWriteError();
  int err = writeErrno;
  if (std::fclose(outFile) != 0 && err == 0) err = errno != 0 ? errno : EIO;
  outFile = nullptr;
  rt_accumulate(RT_CLOCK_OUTPUT);
  if (err != 0) {
    throw SimulationResultFileCloseException(ksv::formatted(
        "Error, couldn't write output file: [%s] because of %s\n", filename, std::strerror(err)));
  }
}
