#pragma once
// The options that make one host's run part of a fleet's: its shard of the
// tree (--shard I/N) and the run's name (--run-id). Each check gives the
// message for stderr (without the program's name), or "" when the value is
// sound.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "worker/reader_figures.h"

namespace morvick::cli {

// The most shards a tree may be cut into.
inline constexpr std::uint32_t kMaxShards = 10000;
// The longest run id, in bytes.
inline constexpr std::size_t kMaxRunIdBytes = 64;

// "I/N" in decimal digits only, 0 <= I < N <= kMaxShards, into *part.
std::string parseShard(std::string_view text, ShardPart* part);

// --shard auto: this host's shard from the variables that the launcher which
// started it sets, looked up through `env` (the process's environment in the
// program). The innermost launcher first, since one runs inside another (an
// mpirun in a Slurm batch job inherits the job's SLURM_PROCID=0 in every
// rank):
//   OMPI_COMM_WORLD_RANK/OMPI_COMM_WORLD_SIZE   Open MPI's mpirun
//   PMI_RANK/PMI_SIZE                           MPICH, Intel MPI, srun --mpi=pmi2
//   SLURM_PROCID/SLURM_NTASKS                   srun, a task of a Slurm job step
//   JOB_COMPLETION_INDEX/MORVICK_SHARD_COUNT    a Kubernetes Indexed Job, whose
//                                               completions the manifest gives
//   MORVICK_SHARD_HOSTS (+ MORVICK_SHARD_HOST)  pdsh, clush, or any launcher
//                                               that sets nothing: the hosts in
//                                               shard order, separated by commas
//                                               or spaces, and this host's name
//                                               among them (default `hostName`)
// On success *from names the variables used ("SLURM_PROCID/SLURM_NTASKS");
// otherwise the message names what was missing or wrong.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
std::string shardFromLauncher(const EnvLookup& env, const std::string& hostName, ShardPart* part,
                              std::string* from);

// 1 to kMaxRunIdBytes bytes of printable ASCII (space to tilde).
std::string checkRunId(std::string_view id);

}  // namespace morvick::cli
