#pragma once
// outcome.out: every person's day of infection in every simulation. The file lists them person by
// person while the simulations give them simulation by simulation, so the days are held in slabs of
// simulations; when all of them would take more than a few megabytes, full slabs go to an unnamed
// scratch file beside the reports, and the file is written from it person by person at the end.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/run_state.hpp"
#include "population/community.hpp"

namespace orvane {

class InfectionHistories {
 public:
  /// The most bytes of infection days held in memory.
  static constexpr std::size_t kHeldBytes = std::size_t{16} << 20;

  /// `scratch_dir` is where the scratch file goes when one is needed. Throws std::runtime_error,
  /// with one line naming the directory, when it cannot be created.
  InfectionHistories(std::int32_t popsize, std::int32_t simulations, const std::string& scratch_dir,
                     std::size_t held_bytes = kHeldBytes);
  ~InfectionHistories();
  InfectionHistories(const InfectionHistories&) = delete;
  InfectionHistories& operator=(const InfectionHistories&) = delete;

  /// Keeps each person's infection day as simulation `simulation` left it.
  void record(const RunState& run, std::int32_t simulation);
  /// The histories, person by person.
  void write(std::FILE* f, const Community& community);
  /// Empty, or why the scratch file could not be written or read.
  const std::string& failure() const { return failure_; }
  /// Whether the days go through the scratch file.
  bool spills() const { return scratch_fd_ >= 0; }
  /// The bytes the scratch file takes at the end.
  std::uint64_t scratch_bytes() const;

 private:
  bool transfer(bool writing, std::size_t slab, std::int32_t first_person, std::int32_t persons,
                std::int16_t* at);

  std::int32_t popsize_;
  std::int32_t simulations_;
  std::size_t slab_simulations_;  ///< simulations per slab; one slab holds them all unless spilled
  std::size_t slabs_;
  /// The current slab: person i, simulation s of the slab at (i - 1) * slab_simulations_ + s.
  std::vector<std::int16_t> days_;
  int scratch_fd_ = -1;
  std::string scratch_dir_;
  std::string failure_;
};

}  // namespace orvane
