#pragma once
// What a sweep's results were made with: the command, the programs (their version and a checksum of
// their files), the plan and the base files, written beside the tables as provenance.txt. The programs'
// checksums are also kept in OUT, so that a later call can tell when they were rebuilt mid-sweep.

#include <filesystem>
#include <string>
#include <vector>

#include "local_engine.hpp"
#include "run_directory.hpp"

namespace orvane::sweep {

/// One program file a sweep runs.
struct ProgramFile {
  std::string name;  ///< "orvane_bas" or "orvane_itv"
  fs::path path;
  std::string sha256;
};

/// The checksums of the sweep's program files. Throws PlanError when one cannot be read.
std::vector<ProgramFile> program_files(const Programs& programs);

/// The file in OUT that holds the checksums of the program files the runs were made with, in the form
/// `sha256sum -c` reads.
fs::path program_checksums_path(const fs::path& out);

/// Refuses (PlanError, one line) a call whose program files differ from those the sweep's recorded runs
/// were made with: the results would mix two builds. Otherwise records `files` as the sweep's programs.
void check_program_files(const fs::path& out, const std::vector<ProgramFile>& files,
                         const std::vector<Run>& runs);

/// What provenance.txt says beside the figures.
struct ProvenanceInputs {
  std::vector<std::string> command;  ///< the sweep's arguments, the program's name first
  std::vector<ProgramFile> programs;
  fs::path plan_file;  ///< empty when the plan came from --vary
  fs::path base;       ///< holds pop.dat, baseline.txt, intervention.txt
  std::vector<std::string> stream_warnings;
};

/// The text of provenance.txt. Asks each program for its --version in an empty directory under `scratch`.
std::string provenance_text(const ProvenanceInputs& inputs, const fs::path& scratch);

}  // namespace orvane::sweep
