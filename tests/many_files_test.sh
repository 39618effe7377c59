#!/usr/bin/env bash
# The README's command lines for a large collection ("    find texts ..."), run as they stand
# on a tree of texts whose names hold spaces, quotes, a leading dash, a backslash, a dollar and
# letters outside ASCII: each text gets its document, the same as a conversion of it alone, and
# nothing else is written. GNU parallel sends its jobs over a real ssh to this machine: an sshd
# of the test's own (Debian's openssh-server, which scripts/deps.sh installs) on a loopback port,
# with keys made for the test, whose sessions run in a folder of their own, so that a document
# is here only when it was brought back.
# usage: many_files_test.sh README BIN_DIR CORPUS_DIR   (BIN_DIR holds acip2rtf)
set -euo pipefail
readme=$1 bin=$(cd "$2" && pwd) corpus=$3
work=$(mktemp -d)
sshd_pid=
cleanup() {
  [ -z "$sshd_pid" ] || kill "$sshd_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

line() {  # the README's line that holds $1
  local found
  found=$(sed -n 's/^    \(find texts .*\)/\1/p' "$readme" | grep -F -- "$1") ||
    fail "no line with '$1' in $readme"
  [ "$(wc -l <<<"$found")" -eq 1 ] || fail "more than one line with '$1' in $readme"
  printf '%s\n' "$found"
}
one_machine=$(line "xargs -0 -r acip2rtf -j 0")
machines=$(line "parallel")
listing=$(line "-exec sh -c")
job_array=$(line "SLURM_ARRAY_TASK_ID")
export PATH="$bin:$PATH"
unset ACIP2RTF_TABLES

# The ssh server: this machine under another name, reached on loopback with the test's keys.
sshd=/usr/sbin/sshd
[ -x "$sshd" ] || fail "$sshd is missing: scripts/deps.sh installs openssh-server"
ssh_dir="$work/ssh" remote="$work/remote"
mkdir -p "$ssh_dir" "$remote"
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/user_key"
cp "$ssh_dir/user_key.pub" "$ssh_dir/authorized_keys"
# sshd run by root keeps its unprivileged child in this folder, which the system's service
# makes at its start; the test's server needs it as much.
if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then mkdir -m 0755 /run/sshd; fi
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  port=$((20000 + RANDOM % 40000))
  cat >"$ssh_dir/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $ssh_dir/host_key
AuthorizedKeysFile $ssh_dir/authorized_keys
PidFile none
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
SetEnv PATH=$bin:/usr/bin:/bin
ForceCommand cd '$remote' && eval "\$SSH_ORIGINAL_COMMAND"
EOF
  cat >"$ssh_dir/config" <<EOF
Host acip-test-host
  HostName 127.0.0.1
  Port $port
  IdentityFile $ssh_dir/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $ssh_dir/known_hosts
  StrictHostKeyChecking accept-new
  BatchMode yes
  LogLevel ERROR
EOF
  "$sshd" -D -f "$ssh_dir/sshd_config" -E "$ssh_dir/sshd.log" &
  sshd_pid=$!
  for _ in $(seq 50); do
    if ssh -F "$ssh_dir/config" acip-test-host true 2>/dev/null; then break 2; fi
    kill -0 "$sshd_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$sshd_pid" 2>/dev/null || true
  wait "$sshd_pid" 2>/dev/null || true
  sshd_pid=
done
[ -n "$sshd_pid" ] || fail "sshd can't be started or reached: $(cat "$ssh_dir/sshd.log")"
[ "$(ssh -F "$ssh_dir/config" acip-test-host pwd)" = "$remote" ] ||
  fail "the ssh sessions don't run in $remote"
export PARALLEL_SSH="ssh -F $ssh_dir/config"

# Texts in folders and subfolders, more of them than the job array has tasks; small slices, so
# that it is quick.
cd "$work"
mkdir -p "texts/vol 1" texts/vol2/part "texts/བོད ཡིག"
n=0 names=()
for text in "$corpus"/*.acp; do
  for at in 0 45000 90000 135000 180000 225000 270000; do
    n=$((n + 1))
    case $((n % 7)) in
      0) name="texts/vol 1/text $n.acp" ;;
      1) name="texts/vol2/t$n.acp" ;;
      2) name="texts/vol2/part/t $n.acp" ;;
      3) name="texts/vol 1/it's $n.acp" ;;
      4) name="texts/vol2/-say \"$n\".acp" ;;
      5) name="texts/བོད ཡིག/dpe é $n.acp" ;;
      *) name="texts/vol2/\$HOME & back\\slash $n.acp" ;;
    esac
    dd if="$text" of="$name" bs=4096 count=2 skip="$at" iflag=skip_bytes status=none
    names+=("$name")
  done
done
find texts -name '*.acp' -print0 | while IFS= read -r -d '' text; do
  acip2rtf -o "$text.want" "$text"
done

# Checks that each text under the current folder's texts/ has its document, then removes them.
check() {
  local what=$1 count=0 want
  want=$(find texts -name '*.acp' | wc -l)
  while IFS= read -r -d '' text; do
    count=$((count + 1))
    cmp -s "$text.rtf" "$text.want" || fail "$what: $text.rtf differs or is missing"
  done < <(find texts -name '*.acp' -print0)
  [ "$count" -eq "$want" ] || fail "$what: $count texts of $want"
  [ -z "$(find texts -type f ! -name '*.acp' ! -name '*.want' ! -name '*.acp.rtf')" ] ||
    fail "$what: other files left: $(find texts -type f ! -name '*.acp' ! -name '*.want')"
  # The listing of texts without their document finds none; without one, it names that one.
  [ -z "$(bash -c "$listing")" ] || fail "$what: the listing names texts: $(bash -c "$listing")"
  local gone="texts/vol 1/it's 3.acp"
  rm "$gone.rtf"
  [ "$(bash -c "$listing")" = "no document: $gone" ] ||
    fail "$what: the listing does not name the text without its document: $(bash -c "$listing")"
  find texts -name '*.acp.rtf' -delete
}

bash -c "$one_machine" || fail "one machine: exit $?"
check "one machine"
tasks=$(sed -n 's/.*-v n=\([0-9]*\) .*/\1/p' <<<"$job_array")
for ((task = 0; task < tasks; task++)); do
  SLURM_ARRAY_TASK_ID=$task SLURM_CPUS_PER_TASK=2 bash -c "$job_array" ||
    fail "job array task $task: exit $?"
done
check "job array of $tasks tasks"

# Over ssh, one text of each kind of name (a job costs several ssh sessions), every job on the
# other machine, so that every document comes back through rsync.
mkdir "$work/over-ssh"
for text in "${names[@]:0:7}"; do
  mkdir -p "$work/over-ssh/$(dirname "$text")"
  cp "$text" "$text.want" "$work/over-ssh/$(dirname "$text")/"
done
cd "$work/over-ssh"
HOSTS=4/acip-test-host bash -c "$machines" 2>"$work/parallel.err" ||
  fail "GNU parallel over ssh: exit $?: $(cat "$work/parallel.err")"
[ ! -s "$work/parallel.err" ] || fail "GNU parallel over ssh: $(cat "$work/parallel.err")"
[ -z "$(find "$remote" -mindepth 1)" ] || fail "GNU parallel left files on the other machine"
check "GNU parallel over ssh"
echo "many files: $n texts two ways, 7 of them over ssh: ok"
