# A loopback sshfs share for the scripts that start morvick-cli as a fleet
# would (the Ansible and Slurm tests, bench/fleet.sh), made the way the share
# tests' fixture makes its own (tests/shares/share_fixture.cpp): a private
# sshd on a free port of 127.0.0.1 with its own host key and configuration,
# key-based login as root, mounted read-only with sshfs.
#
# Sourced, then:
#   reason=$(share_unavailable)     empty when a share can be made here, else why not
#   share_start SOURCE SCRATCH      serves SOURCE, mounts it at SCRATCH/ssh-mount
#                                   and sets SHARE_ROOT; returns 1 with the
#                                   cause on stderr when it cannot
#   share_stop                      unmounts (lazily) and ends the two servers
# share_start installs share_stop as the EXIT trap; a caller with a trap of
# its own calls share_stop from it.

share_unavailable() {
    [[ -r /dev/fuse && -w /dev/fuse ]] || { echo "no usable /dev/fuse"; return; }
    local p missing=()
    for p in /usr/bin/fusermount3 /usr/sbin/sshd /usr/bin/sshfs /usr/bin/ssh-keygen /usr/bin/python3; do
        [[ -x $p ]] || missing+=("$p")
    done
    ((${#missing[@]} == 0)) || { echo "missing ${missing[*]} (packages fuse3, openssh-server, sshfs, python3)"; return; }
    ((EUID == 0)) || echo "the sshd share logs in as root, so this must run as root"
}

share_stop() {
    if [[ -n ${SHARE_ROOT:-} ]] && mountpoint -q "$SHARE_ROOT"; then
        umount -l "$SHARE_ROOT" 2>/dev/null || /usr/bin/fusermount3 -uz "$SHARE_ROOT" 2>/dev/null || true
    fi
    local pid
    for pid in ${SHARE_SSHFS_PID:-} ${SHARE_SSHD_PID:-}; do kill "$pid" 2>/dev/null || true; done
    SHARE_SSHFS_PID= SHARE_SSHD_PID=
}

share_start() {
    local source=$1 scratch=$2 d port i
    d=$scratch/ssh
    mkdir -p "$d" /run/sshd  # sshd insists on its privilege separation folder
    rm -f "$d"/host_key* "$d"/client_key*
    for i in host_key client_key; do
        /usr/bin/ssh-keygen -q -t ed25519 -N "" -f "$d/$i" || { echo "ssh-keygen failed" >&2; return 1; }
    done
    cp "$d/client_key.pub" "$d/authorized_keys"
    port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    cat >"$d/sshd_config" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $d/host_key
PidFile $d/sshd.pid
AuthorizedKeysFile $d/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin prohibit-password
UsePAM no
StrictModes no
MaxSessions 64
MaxStartups 64
Subsystem sftp internal-sftp
LogLevel ERROR
CONF
    trap share_stop EXIT
    /usr/sbin/sshd -D -e -f "$d/sshd_config" </dev/null 2>"$d/sshd.log" &
    SHARE_SSHD_PID=$!
    for ((i = 0; i < 500; i++)); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
        kill -0 "$SHARE_SSHD_PID" 2>/dev/null || break
        sleep 0.02
    done
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null ||
        { echo "sshd did not start: $(cat "$d/sshd.log")" >&2; return 1; }
    SHARE_ROOT=$scratch/ssh-mount
    mkdir -p "$SHARE_ROOT"
    # No reconnection, and a server that stops answering is given up after
    # two missed keep-alives of a second: errors, not a hang.
    /usr/bin/sshfs -f -o "ro,port=$port,IdentityFile=$d/client_key,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes,ServerAliveInterval=1,ServerAliveCountMax=2,LogLevel=ERROR,dir_cache=no" \
        "root@127.0.0.1:$source" "$SHARE_ROOT" </dev/null 2>"$d/sshfs.log" &
    SHARE_SSHFS_PID=$!
    for ((i = 0; i < 500; i++)); do
        mountpoint -q "$SHARE_ROOT" && return 0
        kill -0 "$SHARE_SSHFS_PID" 2>/dev/null || break
        sleep 0.02
    done
    echo "sshfs did not mount: $(cat "$d/sshfs.log")" >&2
    return 1
}
