# Completes one command line in an interactive zsh on a pseudo-terminal, with the completion
# functions of a folder, and prints what the completion offered: one line for each call that
# added matches, "<<MATCH|MATCH...>>".
# usage: zsh -f zsh_complete.zsh FUNCTIONS_DIR PROGRAM_DIR WORK_DIR 'LINE TO COMPLETE'
zmodload zsh/zpty
local completions=$1 programs=$2 work=$3 typed=$4 i
zpty shell 'zsh -f -i'
zpty -w shell "PS1='> '; cd ${(q)work}; fpath=(${(q)completions} \$fpath); PATH=${(q)programs}:\$PATH"
zpty -w shell 'autoload -Uz compinit; compinit -u -D'
# Every call that adds matches shows them on standard error, the terminal (the "<<" that the
# terminal echoes of this definition is spelled otherwise).
zpty -w shell 'compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-[OAD]* ]]; then builtin compadd "$@"; return; fi
  local -a added; builtin compadd -A added "$@"; print -r -- "${:-<}<${(j:|:)added}>>" >&2
  builtin compadd "$@"; }'
zpty -w -n shell "$typed"$'\t'
# What the terminal shows, until it has shown matches and then nothing for half a second.
local out all= quiet=0
for ((i = 0; i < 200 && quiet < 5; i++)); do
  if zpty -r -t shell out; then all+=$out quiet=0; else sleep 0.1; [[ $all == *'>>'* ]] && ((quiet++)); fi
done
zpty -d shell
print -rl -- ${(M)${(f)${all//$'\r'/}}:#*'<<'*}
