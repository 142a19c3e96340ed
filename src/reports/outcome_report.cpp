// outcome.out.
#include "reports/outcome_report.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "reports/line_text.hpp"
#include "reports/report_files.hpp"

namespace orvane {
namespace {

/// An unnamed file in `directory` that goes with the process, however it ends.
int open_scratch_file(const std::string& directory) {
  // An empty directory means the current one, because open() needs a path.
  const std::string dir = directory.empty() ? "." : directory;
  // O_TMPFILE makes a file with no name in the directory, so it vanishes when the descriptor
  // closes.
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These errors mean the kernel or file system has no unnamed files, so the named fallback is
  // tried; any other failure returns -1 with errno set for the caller.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without unnamed files: a named one, removed at once.
  std::string name = path_in(directory, ".outcome-scratch-XXXXXX");
  // mkostemp fills in the XXXXXX to make a new name; unlinking it at once leaves the file
  // reachable only through the open descriptor.
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

/// The lines of outcome.out, gathered in a buffer and written when it is nearly full.
class OutcomeLines {
 public:
  explicit OutcomeLines(std::FILE* f) : f_(f) {}
  // Writes whatever is still buffered, including when write() returns early after a failed read.
  ~OutcomeLines() { line_.flush(f_); }
  OutcomeLines(const OutcomeLines&) = delete;
  OutcomeLines& operator=(const OutcomeLines&) = delete;

  // room() checks for kLongestAppend (64) characters once per line, so a whole line must fit in
  // 64: here at most 6+11+7+11+9+11+3 = 58.
  void person(std::int32_t i, const Person& p) {
    room()
        .text("pop_i=")
        .integer(i)
        .text("   id =")
        .integer(p.id)
        .text("\tfamily =")
        .integer(p.household)
        .text("\t\n");
  }
  // At most 9+11+16+11+2 = 49 characters, within the 64 that room() reserved.
  void simulation(std::int32_t k, std::int32_t day) {
    room().text("pepole_i=").integer(k).text(",   daysinfs_i =").integer(day).text("\t\n");
  }
  void person_end() { room().text("\n\n"); }

 private:
  LineText& room() {
    if (!line_.has_room(LineText::kLongestAppend)) line_.flush(f_);
    return line_;
  }

  std::FILE* f_;
  LineText line_;
};

}  // namespace

InfectionHistories::InfectionHistories(std::int32_t popsize, std::int32_t simulations,
                                       const std::string& scratch_dir, std::size_t held_bytes)
    : popsize_(popsize), simulations_(simulations), scratch_dir_(scratch_dir) {
  // Bytes of one simulation's infection days; at least one person's worth, so the division below
  // cannot be by zero.
  const std::size_t per_simulation = std::max<std::size_t>(1, popsize) * sizeof(std::int16_t);
  // How many simulations fit in held_bytes, between 1 and all of them: popsize 1000 and 10000
  // bytes give 5 per slab, so 12 simulations need 3 slabs.
  slab_simulations_ =
      std::clamp<std::size_t>(held_bytes / per_simulation, 1, static_cast<std::size_t>(simulations));
  slabs_ = (static_cast<std::size_t>(simulations) + slab_simulations_ - 1) / slab_simulations_;
  // The buffer holds one slab, person by person, each person's row being slab_simulations_
  // entries.
  days_.resize(static_cast<std::size_t>(popsize) * slab_simulations_);
  // A scratch file is needed only when the simulations do not fit in one slab.
  if (slabs_ > 1) {
    scratch_fd_ = open_scratch_file(scratch_dir);
    if (scratch_fd_ < 0)
      throw std::runtime_error(
          path_in(scratch_dir, "outcome.out") +
          ": cannot create the scratch file that holds the infection days: " + std::strerror(errno));
  }
}

InfectionHistories::~InfectionHistories() {
  if (scratch_fd_ >= 0) ::close(scratch_fd_);
}

std::uint64_t InfectionHistories::scratch_bytes() const {
  return spills() ? std::uint64_t{slabs_} * days_.size() * sizeof(std::int16_t) : 0;
}

/// Moves the rows of `persons` persons from `first_person` (from 1) of slab `slab` between the
/// scratch file and `at`.
bool InfectionHistories::transfer(bool writing, std::size_t slab, std::int32_t first_person,
                                  std::int32_t persons, std::int16_t* at) {
  const std::size_t row = slab_simulations_ * sizeof(std::int16_t);
  const std::size_t size = static_cast<std::size_t>(persons) * row;
  // Slab k starts at k times the buffer's size; within it person p's row starts p - 1 rows in, so
  // consecutive persons' rows are contiguous and one call can move them all.
  const off_t offset = static_cast<off_t>(slab * days_.size() * sizeof(std::int16_t) +
                                          static_cast<std::size_t>(first_person - 1) * row);
  auto* bytes = reinterpret_cast<char*>(at);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n =
        writing ? ::pwrite(scratch_fd_, bytes + done, size - done, offset + static_cast<off_t>(done))
                : ::pread(scratch_fd_, bytes + done, size - done, offset + static_cast<off_t>(done));
    // An interrupted call is retried; a return of 0 means the file ended before the rows, which is
    // treated as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Only the first failure message is kept.
      if (failure_.empty())
        failure_ = path_in(scratch_dir_, "outcome.out") + ": " +
                   (writing ? "writing the scratch file of the infection days failed: "
                            : "reading the scratch file of the infection days failed: ") +
                   (n < 0 ? std::strerror(errno) : "it ends early");
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void InfectionHistories::record(const RunState& run, std::int32_t simulation) {
  const std::size_t s = static_cast<std::size_t>(simulation - 1) % slab_simulations_;
  for (std::int32_t i = 1; i <= popsize_; ++i)
    days_[static_cast<std::size_t>(i - 1) * slab_simulations_ + s] =
        static_cast<std::int16_t>(run.persons[i].infection_day);
  // A slab is written out when its last column fills or at the final simulation: with 5 per slab
  // and 12 simulations, simulations 5, 10 and 12 write slabs 0, 1 and 2.
  const bool slab_full = s + 1 == slab_simulations_ || simulation == simulations_;
  if (spills() && slab_full)
    transfer(true, static_cast<std::size_t>(simulation - 1) / slab_simulations_, 1, popsize_, days_.data());
}

void InfectionHistories::write(std::FILE* f, const Community& community) {
  OutcomeLines lines(f);
  // slab_rows points at the person's row of slab 0 and stride is the distance to the same person's
  // row in the next slab; with a single slab the stride is never used, so 0 is passed.
  const auto write_person = [&](std::int32_t i, const std::int16_t* slab_rows, std::size_t stride) {
    lines.person(i, community.persons[i]);
    for (std::int32_t k = 0; k < simulations_; ++k) {
      const std::size_t slab = static_cast<std::size_t>(k) / slab_simulations_;
      const std::size_t s = static_cast<std::size_t>(k) % slab_simulations_;
      lines.simulation(k, slab_rows[slab * stride + s]);
    }
    lines.person_end();
  };
  const std::size_t row = slab_simulations_;
  if (!spills()) {
    for (std::int32_t i = 1; i <= popsize_; ++i)
      write_person(i, &days_[static_cast<std::size_t>(i - 1) * row], 0);
    return;
  }
  // Every slab is in the scratch file; the slab buffer now takes the rows of a group of persons
  // from every slab, or, when even one person's rows do not fit, one slab's row at a time.
  const std::size_t person_rows = slabs_ * row;
  // The buffer is refilled slab by slab, each slab's rows of the group back to back: 5000 entries
  // with rows of 5 and 3 slabs take 333 persons at a time.
  if (person_rows <= days_.size()) {
    const auto group = static_cast<std::int32_t>(
        std::min<std::size_t>(days_.size() / person_rows, static_cast<std::size_t>(popsize_)));
    for (std::int32_t first = 1; first <= popsize_; first += group) {
      const std::int32_t persons = std::min(group, popsize_ - first + 1);
      std::int16_t* at = days_.data();
      for (std::size_t slab = 0; slab < slabs_; ++slab) {
        // A failed read stops the whole file; the message stays in failure_ and the lines already
        // gathered are flushed by the destructor.
        if (!transfer(false, slab, first, persons, at + slab * static_cast<std::size_t>(persons) * row))
          return;
      }
      for (std::int32_t i = first; i < first + persons; ++i)
        write_person(i, at + static_cast<std::size_t>(i - first) * row,
                     static_cast<std::size_t>(persons) * row);
    }
    return;
  }
  // Rows of all slabs do not fit even for one person, so each slab's row is read alone.
  for (std::int32_t i = 1; i <= popsize_; ++i) {
    lines.person(i, community.persons[i]);
    for (std::size_t slab = 0; slab < slabs_; ++slab) {
      if (!transfer(false, slab, i, 1, days_.data())) return;
      const std::size_t first = slab * row;
      // The last slab may be partly filled: with 12 simulations and rows of 5, slab 2 yields only
      // 2 lines.
      const std::size_t count = std::min(row, static_cast<std::size_t>(simulations_) - first);
      for (std::size_t s = 0; s < count; ++s)
        lines.simulation(static_cast<std::int32_t>(first + s), days_[s]);
    }
    lines.person_end();
  }
}

}  // namespace orvane
