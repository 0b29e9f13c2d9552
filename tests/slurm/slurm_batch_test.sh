#!/usr/bin/env bash
# A real single-node Slurm cluster, made and stopped here: munged, slurmctld
# and slurmd on this host (loopback only), started from a generated
# slurm.conf. The batch is submitted as a job array of shards with a merge
# job after it; the merged manifest must equal a local run's.
#   slurm_batch_test.sh TESSELLO_CLI SOURCE_DIR
# Exit 77 (skipped) when the Slurm or MUNGE programs are not installed.
set -euo pipefail
cli=$1 source=$2
for program in munged slurmctld slurmd sbatch squeue sacct; do
  if ! command -v "$program" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$program" ]; then
    echo "SKIPPED: $program is not installed (scripts/setup installs slurm-wlm and munge)"
    exit 77
  fi
done
export PATH=$PATH:/usr/sbin

work=$(mktemp -d /tmp/tessello-slurm-XXXXXX)
chmod 755 "$work"
pids=()
stop() {
  # Each daemon by its own process id, newest first.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  if [ "${KEEP:-}" = "" ]; then rm -rf "$work"; else echo "kept $work"; fi
}
trap stop EXIT
fail() {
  echo "FAILED: $*"
  for log in "$work"/*.log "$work"/out/*.out; do [ -f "$log" ] && { echo "== $log"; tail -20 "$log"; }; done
  exit 1
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# ---- munge: a key of our own, a socket in the work folder
dd if=/dev/urandom of="$work/munge.key" bs=1024 count=1 status=none
chmod 600 "$work/munge.key"
mkdir -m 755 "$work/munge"
munged -F --force --socket="$work/munge/munge.socket" --key-file="$work/munge.key" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munged.log" --seed-file="$work/munge/munged.seed" \
  2>"$work/munged.log" &
pids+=($!)
for _ in $(seq 50); do [ -S "$work/munge/munge.socket" ] && break; sleep 0.1; done
[ -S "$work/munge/munge.socket" ] || fail "munged did not start"

# ---- slurm.conf naming this host
host=$(hostname -s)
cpus=$(nproc)
user=$(id -un)
mkdir -p "$work/state" "$work/spool" "$work/out"
cat > "$work/slurm.conf" <<CONF
ClusterName=tessello-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
AuthInfo=socket=$work/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
ReturnToService=2
SlurmctldTimeout=30
SlurmdTimeout=30
MinJobAge=600
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$work/slurm.conf

slurmctld -D -i -f "$SLURM_CONF" >"$work/slurmctld.stdout.log" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$host" >"$work/slurmd.stdout.log" 2>&1 &
pids+=($!)
ready=""
for _ in $(seq 100); do
  if sinfo -h -o '%T' 2>/dev/null | grep -qE '^(idle|mixed|allocated)'; then ready=1; break; fi
  sleep 0.2
done
[ -n "$ready" ] || fail "the node did not come up: $(sinfo 2>&1 | tail -2)"

# ---- the batch on the cluster, and the same batch run here
seeds="1-300,1,1+2"
cd "$work"
ids=$(TESSELLO_CLI=$cli SBATCH_EXTRA="--cpus-per-task=1" "$source/scripts/slurm/submit" "$work/out" 4 2 --seeds "$seeds")
read -r array merge <<<"$ids"
echo "array job $array, merge job $merge"
for _ in $(seq 600); do
  [ -z "$(squeue -h -j "$array,$merge" 2>/dev/null)" ] && break
  sleep 0.2
done
[ -z "$(squeue -h -j "$array,$merge" 2>/dev/null)" ] || fail "the jobs did not finish"
[ -f "$work/out/merged.jsonl" ] || fail "the merge job wrote no merged.jsonl"
ls "$work/out"/manifest-*-of-4.jsonl >/dev/null || fail "no shard manifests"

"$cli" batch -q -o "$work/local" --seeds "$seeds"
sort "$work/local/manifest.jsonl" > "$work/local.sorted"
sort "$work/out/merged.jsonl" > "$work/merged.sorted"
lines=$(wc -l < "$work/local.sorted")
[ "$lines" -eq 600 ] || fail "the local run listed $lines pieces, not 600"
cmp -s "$work/local.sorted" "$work/merged.sorted" || fail "the merged manifest differs from the local run's"
echo "ok: the cluster's merged manifest equals the local run's ($lines pieces)"
