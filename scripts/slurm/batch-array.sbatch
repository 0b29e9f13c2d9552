#!/usr/bin/env bash
# One shard of a batch per array task: task K of an array 1-N composes
# --shard K/N into DIR (each shard has its own manifest there).
#   sbatch --array=1-N%P batch-array.sbatch DIR [IN.cmp...] --seeds C,M,F
# %P caps how many shards run at once. TESSELLO_CLI names the program
# (default: tessello-cli on PATH).
#SBATCH --job-name=tessello-batch
#SBATCH --cpus-per-task=2
#SBATCH --time=00:30:00
#SBATCH --output=tessello-batch-%A_%a.out
set -euo pipefail
dir=$1
shift
count=${SLURM_ARRAY_TASK_COUNT:-$SLURM_ARRAY_TASK_MAX}
# A task that is requeued after a kill goes on where it stopped: batch resumes.
exec "${TESSELLO_CLI:-tessello-cli}" batch -q -o "$dir" -j "${SLURM_CPUS_PER_TASK:-1}" \
  --shard "$SLURM_ARRAY_TASK_ID/$count" "$@"
