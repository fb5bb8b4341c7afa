# A one-machine Slurm cluster of its own, for the Slurm fleet test: munged,
# slurmctld and slurmd from Debian's packages, each on a private socket or a
# free port of 127.0.0.1, with their state, spool and logs in a scratch
# folder; one node, "fleet0", declared as the machine is (slurmd -C: its
# CPUs, sockets, cores and threads, so that slurmd finds no difference from
# the hardware in a chroot or a container either); a job of more tasks than
# CPUs asks for --overcommit. Started in a second or two.
#
# Sourced, then:
#   reason=$(slurm_unavailable)     empty when it can be started here, else why not
#   slurm_start SCRATCH             starts it and exports SLURM_CONF; returns 1
#                                   with the daemons' logs on stderr when it cannot
#   slurm_stop                      ends the three daemons

slurm_unavailable() {
    local p missing=()
    for p in /usr/sbin/munged /usr/sbin/slurmctld /usr/sbin/slurmd /usr/bin/srun /usr/bin/sbatch /usr/bin/sinfo; do
        [[ -x $p ]] || missing+=("$p")
    done
    ((${#missing[@]} == 0)) || { echo "missing ${missing[*]} (packages munge, slurmctld, slurmd, slurm-client)"; return; }
    ((EUID == 0)) || echo "the private Slurm runs its daemons as root, so this must run as root"
}

slurm_stop() {
    local pid
    for pid in ${SLURM_TEST_PIDS:-}; do kill "$pid" 2>/dev/null || true; done
    SLURM_TEST_PIDS=
}

slurm_start() {
    local d=$1/slurm port i
    rm -rf "$d" && mkdir -p "$d/state" "$d/spool"
    head -c 1024 /dev/urandom >"$d/munge.key" && chmod 600 "$d/munge.key"
    # --force: munged would rather not run as root.
    /usr/sbin/munged -F --force --socket="$d/munge.sock" --key-file="$d/munge.key" --pid-file="$d/munged.pid" \
        --log-file="$d/munged.log" --seed-file="$d/munged.seed" </dev/null >"$d/munged.out" 2>&1 &
    SLURM_TEST_PIDS="$!"
    for ((i = 0; i < 200; i++)); do [[ -S $d/munge.sock ]] && break; sleep 0.05; done
    [[ -S $d/munge.sock ]] || { echo "munged did not start: $(cat "$d/munged.out")" >&2; return 1; }
    # The node as slurmd sees the hardware, e.g. "CPUs=8 Boards=1
    # SocketsPerBoard=1 CoresPerSocket=8 ThreadsPerCore=1" (memory left out:
    # nothing asks for it).
    local hw
    hw=$(/usr/sbin/slurmd -C 2>/dev/null | head -n 1 | grep -oE '(CPUs|Boards|SocketsPerBoard|CoresPerSocket|ThreadsPerCore)=[0-9]+' |
        paste -sd ' ')
    [[ $hw == *CPUs=* ]] || { echo "slurmd -C did not describe this machine: $(/usr/sbin/slurmd -C 2>&1 | head -n 3)" >&2; return 1; }
    port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    cat >"$d/slurm.conf" <<CONF
ClusterName=morvick
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$d/munge.sock
CredType=cred/munge
SlurmctldPort=$port
SlurmdPort=$((port + 1))
StateSaveLocation=$d/state
SlurmdSpoolDir=$d/spool
SlurmctldPidFile=$d/slurmctld.pid
SlurmdPidFile=$d/slurmd.pid
SlurmctldLogFile=$d/slurmctld.log
SlurmdLogFile=$d/slurmd.log
ProctrackType=proctrack/pgid
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MpiDefault=none
NodeName=fleet0 NodeHostname=$(hostname -s) NodeAddr=127.0.0.1 $hw State=UNKNOWN
PartitionName=fleet Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
    export SLURM_CONF=$d/slurm.conf
    /usr/sbin/slurmctld -D -f "$SLURM_CONF" </dev/null >"$d/slurmctld.out" 2>&1 &
    local ctld=$!
    SLURM_TEST_PIDS+=" $ctld"
    /usr/sbin/slurmd -D -N fleet0 -f "$SLURM_CONF" </dev/null >"$d/slurmd.out" 2>&1 &
    local slurmd=$!
    SLURM_TEST_PIDS+=" $slurmd"
    # Timed by the clock, each sinfo bounded too: where the host's name does
    # not resolve, every call waits on the resolver, and a count of calls
    # would run on far past the 30 s. A daemon that ended is said at once.
    local deadline=$((SECONDS + 30)) why="did not come up within 30 s"
    while ((SECONDS < deadline)); do
        [[ $(timeout 5 sinfo -h -o %T 2>/dev/null) == idle ]] && return 0
        kill -0 "$ctld" 2>/dev/null || { why="lost slurmctld, which ended"; break; }
        if ! kill -0 "$slurmd" 2>/dev/null; then
            local status=0
            wait "$slurmd" || status=$?
            # Its own last word: the first fatal or error line of its log.
            why="lost slurmd, which ended with exit status $status: $(grep -hE 'fatal|error' "$d"/slurmd.log "$d"/slurmd.out 2>/dev/null |
                head -n 1)"
            break
        fi
        sleep 0.1
    done
    # The controller's view of the node says why it never became idle
    # ("Reason=Low socket*core*thread count": declared beyond the hardware).
    if [[ $why == "did not come up"* ]]; then
        why+="; node: $(timeout 5 scontrol -o show node fleet0 2>&1 | grep -oE 'State=[^ ]+|Reason=.*' | paste -sd ' ')"
    fi
    echo "the private Slurm $why (host name $(hostname -s)):" >&2
    tail -n 20 "$d"/slurmctld.log "$d"/slurmd.log "$d"/*.out >&2
    return 1
}
