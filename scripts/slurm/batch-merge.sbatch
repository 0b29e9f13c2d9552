#!/usr/bin/env bash
# Joins the shards' manifests of DIR into DIR/merged.jsonl; fails when a
# piece is missing or doubled. Submitted with --dependency=afterok on the array.
#   sbatch --dependency=afterok:ARRAY_JOB_ID batch-merge.sbatch DIR
#SBATCH --job-name=tessello-merge
#SBATCH --cpus-per-task=1
#SBATCH --time=00:10:00
#SBATCH --output=tessello-merge-%j.out
set -euo pipefail
dir=$1
exec "${TESSELLO_CLI:-tessello-cli}" batch merge -o "$dir/merged.jsonl" "$dir"
