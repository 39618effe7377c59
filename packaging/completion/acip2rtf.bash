# bash completion of acip2rtf. The options and the kinds of their values are read from the
# program's own --help ("  -o, --output=FILE  ..."), and the formats of --to from its
# --list-formats, so that every output format the program has is completed without a change
# here. Values: FORMAT a format, DIR a folder, FILE a file; other inputs are files.

_acip2rtf()
{
    local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]}
    local prev= before=
    ((COMP_CWORD >= 1)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    ((COMP_CWORD >= 2)) && before=${COMP_WORDS[COMP_CWORD - 2]}
    COMPREPLY=()

    # The option whose value is being typed: "--to=uni" is three words when "=" breaks words,
    # one when it does not; "--to uni" and "-o out" are two.
    local option= value=$cur joined=
    if [[ $cur == = ]]; then
        option=$prev value=
    elif [[ $prev == = && $before == -* ]]; then
        option=$before
    elif [[ $cur == --*=* ]]; then
        option=${cur%%=*} value=${cur#*=} joined=1
    elif [[ $prev == -* ]]; then
        option=$prev
    fi

    # Each option of --help, and the name of its value when it takes one.
    local line name kind
    local -a names=()
    local -A kinds=()
    while IFS= read -r line; do
        [[ $line =~ ^\ {2,6}(-[a-zA-Z],\ )?(--[a-z][a-z-]*)(=([A-Z]+))? ]] || continue
        kind=${BASH_REMATCH[4]}
        for name in ${BASH_REMATCH[1]%, } ${BASH_REMATCH[2]}; do
            names+=("$name")
            [[ -n $kind ]] && kinds[$name]=$kind
        done
    done < <("$program" --help 2>/dev/null)

    # A long option may be given by an unambiguous abbreviation, as the program reads it.
    if [[ -n $option && -z ${kinds[$option]+set} && $option == --* ]]; then
        local -a matching=()
        for name in "${names[@]}"; do
            [[ $name == "$option"* ]] && matching+=("$name")
        done
        ((${#matching[@]} == 1)) && option=${matching[0]}
    fi
    if [[ -n $option && -n ${kinds[$option]+set} ]]; then
        case ${kinds[$option]} in
        FORMAT)
            mapfile -t COMPREPLY < <(compgen -W "$("$program" --list-formats 2>/dev/null)" \
                -- "$value")
            ;;
        DIR)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$value")
            ;;
        FILE)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$value")
            ;;
        esac
        # The word replaced is the whole "--to=uni".
        [[ -n $joined ]] && COMPREPLY=("${COMPREPLY[@]/#/$option=}")
        return 0
    fi

    # After "--" every word is an input.
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -- ]] && break
    done
    if [[ $cur == -* && $i == "$COMP_CWORD" ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${names[*]}" -- "$cur")
        return 0
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _acip2rtf acip2rtf
